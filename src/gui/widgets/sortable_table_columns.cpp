// The table's columns: which are shown, their widths (fitted to the table, scaled with it, or as the user
// dragged them) and the layout kept between sessions.

#include "gui/widgets/sortable_table.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>

#include <algorithm>
#include <cmath>

#include "gui/text.h"
#include "gui/widgets/results_view.h"
#include "gui/widgets/table_model.h"

namespace mcd::gui {

namespace {

constexpr int OPTIMISED_MIN_WIDTH = 60;
constexpr int MIN_AVAILABLE_WIDTH = 480;

}  // namespace

bool SortableTable::column_visible(const std::string& key) const {
    const int column = model_->column_of(key);
    return column >= 0 && !view_->isColumnHidden(column);
}

void SortableTable::set_column_visible(const std::string& key, bool visible) {
    for (QAction* action : columns_menu_->actions()) {
        if (to_utf8(action->data().toString()) == key) {
            action->setChecked(visible);
        }
    }
}

void SortableTable::apply_visible_columns(bool optimise) {
    const QList<QAction*> actions = columns_menu_->actions();
    const bool any = std::any_of(actions.begin(), actions.end(), [](QAction* a) { return a->isChecked(); });
    if (!any && !actions.isEmpty()) {
        // The last column never goes: the first defined one comes back alone.
        const QSignalBlocker block(actions.front());
        actions.front()->setChecked(true);
    }
    for (int i = 0; i < actions.size(); ++i) {
        view_->setColumnHidden(i + 1, !actions[i]->isChecked());
    }
    if (optimise) {
        optimize_widths();
        emit layout_changed();
    }
}

void SortableTable::optimize_widths() {
    const int available = std::max(view_->viewport()->width() - 8, MIN_AVAILABLE_WIDTH);
    long long total = 0;
    for (int column = 0; column < model_->columnCount(); ++column) {
        if (!view_->isColumnHidden(column)) {
            total += model_->columns()[static_cast<std::size_t>(column)].base_width;
        }
    }
    total = std::max(total, 1LL);
    const bool scaling = scaling_;
    scaling_ = true;
    for (int column = 0; column < model_->columnCount(); ++column) {
        if (!view_->isColumnHidden(column)) {
            const long long share =
                available * model_->columns()[static_cast<std::size_t>(column)].base_width / total;
            view_->horizontalHeader()->resizeSection(column,
                                                     std::max(OPTIMISED_MIN_WIDTH, static_cast<int>(share)));
        }
    }
    scaling_ = scaling;
    optimised_once_ = true;
    widths_by_user_ = false;
    capture_widths();
}

void SortableTable::capture_widths() {
    const QHeaderView* header = view_->horizontalHeader();
    reference_widths_.resize(static_cast<std::size_t>(model_->columnCount()), 0);
    for (int column = 0; column < model_->columnCount(); ++column) {
        if (!view_->isColumnHidden(column)) {
            reference_widths_[static_cast<std::size_t>(column)] = header->sectionSize(column);
        }
    }
    reference_width_ = view_->viewport()->width();
}

void SortableTable::follow_width(int width) {
    if (!optimised_once_ || reference_width_ <= 0 || width <= 0) {
        return;
    }
    if (!widths_by_user_) {
        optimize_widths();  // fitted widths are fitted to the new width the same way
        return;
    }
    scaling_ = true;
    QHeaderView* header = view_->horizontalHeader();
    for (int column = 0; column < model_->columnCount(); ++column) {
        const int reference = reference_widths_[static_cast<std::size_t>(column)];
        if (!view_->isColumnHidden(column) && reference > 0) {
            const double scaled = static_cast<double>(reference) * width / reference_width_;
            header->resizeSection(column, std::max(MIN_COLUMN_WIDTH, static_cast<int>(std::lround(scaled))));
        }
    }
    scaling_ = false;
}

core::TableLayout SortableTable::layout() const {
    core::TableLayout kept;
    const QHeaderView* header = view_->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        const std::string& key = model_->columns()[static_cast<std::size_t>(column)].key;
        kept.order.push_back(key);
        if (view_->isColumnHidden(column)) {
            kept.hidden.push_back(key);
        } else {
            kept.widths[key] = header->sectionSize(column);
        }
    }
    kept.width = view_->viewport()->width();
    kept.sort_column = sort_column();
    kept.sort_descending = model_->sort_reverse();
    return kept;
}

void SortableTable::apply_layout(const core::TableLayout& kept) {
    applying_layout_ = true;
    QHeaderView* header = view_->horizontalHeader();
    int place = 0;
    for (const std::string& key : kept.order) {
        const int column = model_->column_of(key);
        if (column >= 0) {
            header->moveSection(header->visualIndex(column), place++);
        }
    }
    for (QAction* action : columns_menu_->actions()) {
        const std::string key = to_utf8(action->data().toString());
        const QSignalBlocker block(action);
        action->setChecked(std::find(kept.hidden.begin(), kept.hidden.end(), key) == kept.hidden.end());
    }
    apply_visible_columns(false);
    bool widths = false;
    for (const auto& [key, width] : kept.widths) {
        const int column = model_->column_of(key);
        if (column >= 0) {
            header->resizeSection(column, std::max(MIN_COLUMN_WIDTH, width));
            widths = true;
        }
    }
    if (widths) {
        optimised_once_ = true;
        widths_by_user_ = true;
        capture_widths();
        if (kept.width > 0) {
            reference_width_ = kept.width;  // the widths belong to the table's width then
            follow_width(view_->viewport()->width());
        }
    }
    const int sort = kept.sort_column.empty() ? -1 : model_->column_of(kept.sort_column);
    model_->set_sort(sort, kept.sort_descending);
    applying_layout_ = false;
}

}  // namespace mcd::gui
