#include "gui/widgets/table_model.h"

#include <QBrush>
#include <QColor>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "core/support/text.h"
#include "gui/style/styles.h"
#include "gui/text.h"
#include "gui/widgets/roles.h"

namespace mcd::gui {

namespace {

const std::string EMPTY;

bool highlighted(const RowMap& row) {
    const auto found = row.find("category");
    return found != row.end() && (found->second == "malicious" || found->second == "suspicious");
}

}  // namespace

TableModel::TableModel(const std::vector<ColumnDef>& columns, std::vector<std::string> identity_keys,
                       QObject* parent)
    : QAbstractTableModel(parent),
      identity_keys_(std::move(identity_keys)),
      heading_metrics_(results_heading_font()) {
    columns_.push_back({NUMBER_KEY, "Nr.", NUMBER_WIDTH, Qt::AlignHCenter});
    columns_.insert(columns_.end(), columns.begin(), columns.end());
    sort_keys_.resize(columns_.size());
    for (const ColumnDef& column : columns_) {
        widths_.push_back(column.base_width);
    }
}

int TableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

int TableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

const std::string& TableModel::value(int row, int column) const {
    const RowMap& values = row_at(row);
    const auto found = values.find(columns_[static_cast<std::size_t>(column)].key);
    return found == values.end() ? EMPTY : found->second;
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const int row = index.row();
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            if (column == 0) {
                return QString::number(row + 1);
            }
            return qs(format_cell(value(row, column), wrap_, widths_[static_cast<std::size_t>(column)]));
        case RawValueRole:
            return column == 0 ? QString::number(row + 1) : qs(value(row, column));
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(columns_[static_cast<std::size_t>(column)].anchor | Qt::AlignVCenter);
        case Qt::BackgroundRole:
            return QBrush(highlighted(row_at(row)) ? QColor(0xff, 0xf7, 0xdc) : QColor(0xff, 0xff, 0xff));
        case RowIdentityRole:
            return qs(identity(row));
        case RowTipRole:
            return qs(row_tip_text(row_at(row)));
        default:
            return {};
    }
}

QString TableModel::heading(int column) const {
    const char* marker = "\u2195";
    if (column == sort_column_) {
        marker = sort_reverse_ ? "\u25bc" : "\u25b2";
    }
    return qs(columns_[static_cast<std::size_t>(column)].label) + QStringLiteral("  ") +
           QString::fromUtf8(marker);
}

QString TableModel::fitted_heading(int column) const {
    // A heading wider than its column loses the end of its label, never its sort marker, and is then
    // left-aligned so that its start stays readable.
    const QString full = heading(column);
    const int room = widths_[static_cast<std::size_t>(column)] - HEADING_PADDING;
    if (heading_metrics_.horizontalAdvance(full) <= room) {
        return full;
    }
    const QString marker = full.right(3);
    const QString label = full.left(full.size() - 3);
    return heading_metrics_.elidedText(label, Qt::ElideRight,
                                       room - heading_metrics_.horizontalAdvance(marker)) +
           marker;
}

bool TableModel::heading_fits(int column) const {
    return heading_metrics_.horizontalAdvance(heading(column)) <=
           widths_[static_cast<std::size_t>(column)] - HEADING_PADDING;
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (role) {
        case Qt::DisplayRole:
            return fitted_heading(section);
        case Qt::ToolTipRole:
            return {};
        case ColumnKeyRole:
            return qs(columns_[static_cast<std::size_t>(section)].key);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(
                (heading_fits(section) ? columns_[static_cast<std::size_t>(section)].anchor : Qt::AlignLeft) |
                Qt::AlignVCenter);
        default:
            return {};
    }
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

int TableModel::column_of(const std::string& key) const {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i].key == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TableModel::Update TableModel::set_rows(RowList rows) {
    SharedRows shared;
    shared.reserve(rows.size());
    for (RowMap& row : rows) {
        shared.push_back(std::make_shared<const RowMap>(std::move(row)));
    }
    return set_shared_rows(std::move(shared));
}

void TableModel::reset_to(SharedRows rows) {
    // The old rows and sort keys are freed after the new rows are shown: with 20,000 rows that is a quarter
    // of the whole refresh.
    auto retired = std::make_shared<std::pair<SharedRows, decltype(sort_keys_)>>(std::move(rows_),
                                                                                 std::move(sort_keys_));
    beginResetModel();
    rows_ = std::move(rows);
    by_identity_.clear();
    identities_unique_ = true;
    for (const SharedRow& row : rows_) {
        identities_unique_ = by_identity_.emplace(identity_of(*row), row.get()).second && identities_unique_;
    }
    sort_keys_.assign(columns_.size(), std::nullopt);
    matches_.resize(rows_.size());
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        matches_[index] = static_cast<char>(row_matches(*rows_[index]));
    }
    show_matching_rows();
    endResetModel();
    QTimer::singleShot(0, this, [retired] {});
}

void TableModel::show_matching_rows() {
    order_.clear();
    order_.reserve(rows_.size());
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        if (matches_[index] != 0) {
            order_.push_back(index);
        }
    }
    apply_sort(order_);
}

const std::vector<std::string>& TableModel::default_filter_keys() {
    static const std::vector<std::string> keys = {"file",   "path",       "source_url", "sha256_full",
                                                  "sha256", "engine",     "result",     "findings",
                                                  "status", "category_de"};
    return keys;
}

void TableModel::set_filter_keys(std::vector<std::string> keys) {
    filter_keys_ = std::move(keys);
}

bool TableModel::row_matches(const RowMap& row) const {
    if (filter_folded_.empty()) {
        return true;
    }
    for (const std::string& key : filter_keys_) {
        const auto found = row.find(key);
        if (found != row.end() && !found->second.empty() &&
            support::casefold(found->second).find(filter_folded_) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void TableModel::set_filter(const std::string& text) {
    filter_text_ = text;
    std::string folded = support::casefold(support::trim(text));
    if (folded == filter_folded_) {
        return;
    }
    filter_folded_ = std::move(folded);
    beginResetModel();
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        matches_[index] = static_cast<char>(row_matches(*rows_[index]));
    }
    // The shown rows start from the given order again, so that clearing the filter gives the same table
    // as never filtering.
    show_matching_rows();
    endResetModel();
}

void TableModel::set_sort(int column, bool reverse) {
    if (column >= columnCount()) {
        return;
    }
    sort_column_ = column < 0 ? -1 : column;
    sort_reverse_ = column >= 0 && reverse;
    beginResetModel();
    show_matching_rows();
    endResetModel();
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void TableModel::sort_by_column(int column) {
    if (column < 0 || column >= columnCount()) {
        return;
    }
    if (column == sort_column_) {
        sort_reverse_ = !sort_reverse_;
    } else {
        sort_column_ = column;
        sort_reverse_ = false;
    }
    beginResetModel();
    apply_sort(order_);
    endResetModel();
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

const std::vector<CollatedKey>& TableModel::keys_of(int column) {
    auto& cached = sort_keys_[static_cast<std::size_t>(column)];
    if (!cached) {
        std::vector<CollatedKey> keys;
        keys.reserve(rows_.size());
        const std::string& key = columns_[static_cast<std::size_t>(column)].key;
        for (const SharedRow& row : rows_) {
            const auto found = row->find(key);
            keys.push_back(make_collated_key(found == row->end() ? EMPTY : found->second));
        }
        cached = std::move(keys);
    }
    return *cached;
}

void TableModel::apply_sort(std::vector<std::size_t>& order) {
    // `order` comes in the given order of the rows.
    if (sort_column_ < 0) {
        return;
    }
    if (sort_column_ == 0) {
        // The row number is the shown position: ascending keeps the order, descending turns it round.
        if (sort_reverse_) {
            std::reverse(order.begin(), order.end());
        }
        return;
    }
    const std::vector<CollatedKey>& keys = keys_of(sort_column_);
    if (sort_reverse_) {
        std::stable_sort(order.begin(), order.end(),
                         [&keys](std::size_t a, std::size_t b) { return keys[b] < keys[a]; });
    } else {
        std::stable_sort(order.begin(), order.end(),
                         [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    }
}

void TableModel::set_wrap(bool wrap) {
    if (wrap == wrap_) {
        return;
    }
    wrap_ = wrap;
    if (!order_.empty()) {
        emit dataChanged(index(0, 1), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
    }
}

void TableModel::set_column_width(int column, int width_px) {
    if (column < 0 || column >= columnCount() || widths_[static_cast<std::size_t>(column)] == width_px) {
        return;
    }
    widths_[static_cast<std::size_t>(column)] = width_px;
    emit headerDataChanged(Qt::Horizontal, column, column);
    if (wrap_ && column > 0 && !order_.empty()) {
        emit dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::DisplayRole});
    }
}

RowMap TableModel::row_copy(int row) const {
    RowMap copy = row_at(row);
    for (const ColumnDef& column : columns_) {
        copy.try_emplace(column.key);
    }
    copy[NUMBER_KEY] = std::to_string(row + 1);
    return copy;
}

std::string TableModel::identity(int row) const {
    return identity_of(row_at(row));
}

std::string TableModel::identity_of(const RowMap& values) const {
    for (const std::string& key : identity_keys_) {
        const auto found = values.find(key);
        if (found != values.end() && !found->second.empty()) {
            return key + '\x1f' + found->second;
        }
    }
    // Rows without an identity are told apart by their whole content.
    std::string joined;
    for (std::size_t column = 1; column < columns_.size(); ++column) {
        const auto found = values.find(columns_[column].key);
        if (found != values.end()) {
            joined += found->second;
        }
        joined += '\x1f';
    }
    return joined;
}

// Taking a new row list in place where the rows shown so far are all still there: a redraw during a run
// changes a few hundred of 20,000 rows, and a reset would make the view forget its layout, its selection
// and its scroll position and cost a quarter of a second.

namespace {

constexpr std::ptrdiff_t NEW_ROW = -1;

const std::string& value_of(const RowMap& row, const std::string& key) {
    static const std::string empty;
    const auto found = row.find(key);
    return found == row.end() ? empty : found->second;
}

}  // namespace

struct TableModel::Incoming {
    std::vector<std::ptrdiff_t> previous;  // per new index: its index among the rows so far, or NEW_ROW
    std::vector<bool> changed;             // per new index: its content differs from the row so far
    std::vector<std::pair<std::string, std::size_t>> identified;  // identities of the new row objects
};

TableModel::Update TableModel::set_shared_rows(SharedRows rows) {
    Incoming incoming;
    if (!match(rows, incoming) || !take_in_place(rows, incoming)) {
        reset_to(std::move(rows));
        return Update::reset;
    }
    return Update::in_place;
}

bool TableModel::match(const SharedRows& rows, Incoming& incoming) const {
    if (rows_.empty() || rows.size() < rows_.size() || !identities_unique_) {
        return false;
    }
    std::unordered_map<const RowMap*, std::size_t> old_at;
    old_at.reserve(rows_.size());
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        old_at.emplace(rows_[index].get(), index);
    }
    incoming.previous.assign(rows.size(), NEW_ROW);
    incoming.changed.assign(rows.size(), false);
    std::vector<bool> claimed(rows_.size(), false);
    std::unordered_map<std::string_view, std::size_t> fresh;  // identities among the new objects
    std::size_t found = 0;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        auto old = old_at.find(rows[index].get());
        if (old == old_at.end()) {
            // A new object: a changed row, or a new one.
            incoming.identified.emplace_back(identity_of(*rows[index]), index);
            const auto known = by_identity_.find(incoming.identified.back().first);
            old = known == by_identity_.end() ? old_at.end() : old_at.find(known->second);
            if (old != old_at.end()) {
                incoming.changed[index] = *rows[index] != *rows_[old->second];
            }
        }
        if (old == old_at.end()) {
            continue;
        }
        if (claimed[old->second]) {
            return false;  // two rows of the new list stand for the same row so far
        }
        claimed[old->second] = true;
        ++found;
        incoming.previous[index] = static_cast<std::ptrdiff_t>(old->second);
    }
    fresh.reserve(incoming.identified.size());
    for (const auto& [identity, index] : incoming.identified) {
        if (!fresh.emplace(identity, index).second) {
            return false;  // two new objects that look the same
        }
    }
    return found == rows_.size();
}

bool TableModel::take_in_place(SharedRows& rows, const Incoming& incoming) {
    const std::size_t old_count = rows_.size();
    const std::size_t count = rows.size();
    std::vector<std::size_t> new_of_old(old_count);
    std::vector<char> matches(count);
    for (std::size_t index = 0; index < count; ++index) {
        const std::ptrdiff_t previous = incoming.previous[index];
        const bool kept = previous != NEW_ROW && !incoming.changed[index];
        if (previous != NEW_ROW) {
            new_of_old[static_cast<std::size_t>(previous)] = index;
        }
        matches[index] = kept ? matches_[static_cast<std::size_t>(previous)]
                              : static_cast<char>(row_matches(*rows[index]));
    }
    // A shown row that no longer passes the filter leaves the table, and only a reset removes rows.
    for (const std::size_t shown : order_) {
        if (matches[new_of_old[shown]] == 0) {
            return false;
        }
    }
    // Unchanged rows keep their pointer and their sort keys.
    for (std::size_t index = 0; index < count; ++index) {
        const std::ptrdiff_t previous = incoming.previous[index];
        if (previous != NEW_ROW && !incoming.changed[index]) {
            rows[index] = rows_[static_cast<std::size_t>(previous)];
        }
    }
    std::vector<std::optional<std::vector<CollatedKey>>> keys(columns_.size());
    for (std::size_t column = 0; column < columns_.size(); ++column) {
        if (!sort_keys_[column]) {
            continue;
        }
        std::vector<CollatedKey>& fresh = keys[column].emplace();
        fresh.reserve(count);
        for (std::size_t index = 0; index < count; ++index) {
            const std::ptrdiff_t previous = incoming.previous[index];
            fresh.push_back(previous != NEW_ROW && !incoming.changed[index]
                                ? (*sort_keys_[column])[static_cast<std::size_t>(previous)]
                                : make_collated_key(value_of(*rows[index], columns_[column].key)));
        }
    }

    // First the rows shown so far at their places and the newly shown ones after them, then the order
    // that the sort gives, as a layout change.
    const std::size_t old_shown = order_.size();
    std::vector<std::size_t> interim(old_shown);
    std::vector<char> shown_before(count, 0);
    for (std::size_t row = 0; row < old_shown; ++row) {
        interim[row] = new_of_old[order_[row]];
        shown_before[interim[row]] = 1;
    }
    std::vector<std::size_t> order;
    order.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        if (matches[index] != 0) {
            order.push_back(index);
        }
    }
    const std::size_t shown = order.size();
    if (shown > old_shown) {
        beginInsertRows({}, static_cast<int>(old_shown), static_cast<int>(shown) - 1);
    }
    rows_ = std::move(rows);
    matches_ = std::move(matches);
    for (const auto& [identity, index] : incoming.identified) {
        by_identity_[identity] = rows_[index].get();
    }
    sort_keys_ = std::move(keys);
    apply_sort(order);
    for (const std::size_t index : order) {
        if (shown_before[index] == 0) {
            interim.push_back(index);
        }
    }
    order_ = interim;
    if (shown > old_shown) {
        endInsertRows();
    }
    if (order != interim) {
        move_rows(interim, order);
    }

    int first = -1;
    int last = -1;
    for (std::size_t row = 0; row < shown; ++row) {
        if (incoming.changed[order_[row]]) {
            first = first < 0 ? static_cast<int>(row) : first;
            last = static_cast<int>(row);
        }
    }
    if (first >= 0) {
        emit dataChanged(index(first, 0), index(last, columnCount() - 1));
    }
    return true;
}

void TableModel::move_rows(const std::vector<std::size_t>& interim, const std::vector<std::size_t>& order) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> shown_at(rows_.size());  // by index in rows_; filtered rows have no place
    for (std::size_t row = 0; row < order.size(); ++row) {
        shown_at[order[row]] = static_cast<int>(row);
    }
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& before : from) {
        to.append(index(shown_at[interim[static_cast<std::size_t>(before.row())]], before.column()));
    }
    changePersistentIndexList(from, to);
    order_ = order;
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace mcd::gui
