// Taking a new row list into a table model without a reset where the rows shown so far are all still
// there: a redraw during a run changes a few hundred of 20,000 rows, and a reset would make the view
// forget its layout, its selection and its scroll position and cost a quarter of a second.

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "gui/widgets/table_model.h"

namespace mcd::gui {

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
    if (!match(rows, incoming)) {
        reset_to(std::move(rows));
        return Update::reset;
    }
    take_in_place(std::move(rows), std::move(incoming));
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

void TableModel::take_in_place(SharedRows rows, Incoming incoming) {
    const std::size_t old_count = rows_.size();
    const std::size_t count = rows.size();
    // Unchanged rows keep their pointer and their sort keys.
    std::vector<std::size_t> new_of_old(old_count);
    for (std::size_t index = 0; index < count; ++index) {
        const std::ptrdiff_t previous = incoming.previous[index];
        if (previous != NEW_ROW) {
            new_of_old[static_cast<std::size_t>(previous)] = index;
            if (!incoming.changed[index]) {
                rows[index] = rows_[static_cast<std::size_t>(previous)];
            }
        }
    }
    std::vector<std::optional<std::vector<SortKey>>> keys(columns_.size());
    for (std::size_t column = 0; column < columns_.size(); ++column) {
        if (!sort_keys_[column]) {
            continue;
        }
        std::vector<SortKey>& fresh = keys[column].emplace();
        fresh.reserve(count);
        for (std::size_t index = 0; index < count; ++index) {
            const std::ptrdiff_t previous = incoming.previous[index];
            fresh.push_back(previous != NEW_ROW && !incoming.changed[index]
                                ? (*sort_keys_[column])[static_cast<std::size_t>(previous)]
                                : make_sort_key(value_of(*rows[index], columns_[column].key)));
        }
    }

    // First the rows so far at their places and the new ones after them, then the order that the sort
    // gives, as a layout change.
    std::vector<std::size_t> interim(old_count);
    for (std::size_t row = 0; row < old_count; ++row) {
        interim[row] = new_of_old[order_[row]];
    }
    if (count > old_count) {
        beginInsertRows({}, static_cast<int>(old_count), static_cast<int>(count) - 1);
    }
    rows_ = std::move(rows);
    for (const auto& [identity, index] : incoming.identified) {
        by_identity_[identity] = rows_[index].get();
    }
    sort_keys_ = std::move(keys);
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    apply_sort(order);
    for (std::size_t index : order) {
        if (incoming.previous[index] == NEW_ROW) {
            interim.push_back(index);
        }
    }
    order_ = interim;
    if (count > old_count) {
        endInsertRows();
    }
    if (order != interim) {
        move_rows(interim, order);
    }

    int first = -1;
    int last = -1;
    for (std::size_t row = 0; row < count; ++row) {
        if (incoming.changed[order_[row]]) {
            first = first < 0 ? static_cast<int>(row) : first;
            last = static_cast<int>(row);
        }
    }
    if (first >= 0) {
        emit dataChanged(index(first, 0), index(last, columnCount() - 1));
    }
}

void TableModel::move_rows(const std::vector<std::size_t>& interim, const std::vector<std::size_t>& order) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> shown_at(order.size());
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
