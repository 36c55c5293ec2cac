#include "gui/widgets/flow_row.h"

#include <QWidget>

#include <algorithm>

namespace mcd::gui {

FlowRow::FlowRow(QWidget* parent, int spacing) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

FlowRow::~FlowRow() {
    for (const Entry& entry : entries_) {
        delete entry.item;
    }
}

void FlowRow::add(QWidget* widget, bool push_right) {
    next_push_right_ = push_right;
    addWidget(widget);  // reaches addItem
    next_push_right_ = false;
}

void FlowRow::addItem(QLayoutItem* item) {
    entries_.push_back({item, next_push_right_});
}

int FlowRow::count() const {
    return static_cast<int>(entries_.size());
}

QLayoutItem* FlowRow::itemAt(int index) const {
    return index >= 0 && index < count() ? entries_[static_cast<std::size_t>(index)].item : nullptr;
}

QLayoutItem* FlowRow::takeAt(int index) {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    QLayoutItem* item = entries_[static_cast<std::size_t>(index)].item;
    entries_.erase(entries_.begin() + index);
    return item;
}

int FlowRow::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowRow::sizeHint() const {
    int width = 0;
    int height = 0;
    for (const Entry& entry : entries_) {
        if (entry.item->isEmpty()) {
            continue;
        }
        const QSize hint = entry.item->sizeHint();
        width += (width > 0 ? spacing() : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

QSize FlowRow::minimumSize() const {
    QSize smallest;
    for (const Entry& entry : entries_) {
        if (!entry.item->isEmpty()) {
            smallest = smallest.expandedTo(entry.item->sizeHint());
        }
    }
    const QMargins margins = contentsMargins();
    return smallest + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FlowRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowRow::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    // Lines first: which items share a line, then each line's placement.
    std::vector<std::vector<const Entry*>> lines(1);
    int used = 0;
    for (const Entry& entry : entries_) {
        if (entry.item->isEmpty()) {
            continue;
        }
        const int width = entry.item->sizeHint().width();
        const int needed = used == 0 ? width : used + spacing() + width;
        if (used > 0 && needed > area.width()) {
            lines.emplace_back();
            used = width;
        } else {
            used = needed;
        }
        lines.back().push_back(&entry);
    }
    int y = area.y();
    bool first_line = true;
    for (const auto& line : lines) {
        if (line.empty()) {
            continue;
        }
        int line_width = 0;
        int line_height = 0;
        for (const Entry* entry : line) {
            line_width += (line_width > 0 ? spacing() : 0) + entry->item->sizeHint().width();
            line_height = std::max(line_height, entry->item->sizeHint().height());
        }
        if (!first_line) {
            y += spacing();
        }
        first_line = false;
        if (place) {
            int x = area.x();
            const int free = std::max(0, area.width() - line_width);
            bool pushed = false;
            for (const Entry* entry : line) {
                if (entry->push_right && !pushed && entry != line.front()) {
                    x += free;
                    pushed = true;
                }
                const QSize hint = entry->item->sizeHint();
                // Each control at its own height, centred on the line.
                entry->item->setGeometry(QRect(QPoint(x, y + (line_height - hint.height()) / 2), hint));
                x += hint.width() + spacing();
            }
        }
        y += line_height;
    }
    const QMargins margins = contentsMargins();
    return y - area.y() + margins.top() + margins.bottom();
}

}  // namespace mcd::gui
