#include "gui/views/folder_row_cache.h"

#include <algorithm>
#include <iterator>

#include "core/support/text.h"

namespace mcd::gui {

namespace {

// The one display order (status, detections, path); equal ones in record order.
bool shown_before(const auto* x, const auto* y) {
    if (core::shown_before(x->key, y->key)) {
        return true;
    }
    if (core::shown_before(y->key, x->key)) {
        return false;
    }
    return x->position < y->position;
}

}  // namespace

bool FolderRowCache::take_record(Entry& entry, const core::FolderFileResult& record, const ResultState& state,
                                 std::string fingerprint) {
    ++rebuilt_last_;
    entry.fingerprint = std::move(fingerprint);
    RowMap row = folder_result_row(record, state.selected_folder);
    mark_new_engines(row, folder_new_engines(state, record.sha256()));
    if (entry.row && *entry.row == row) {
        return false;  // nothing shown changed: the table keeps the row as it is, and the row its place
    }
    entry.row = std::make_shared<const RowMap>(std::move(row));
    entry.key = {core::display_rank(record.status), record.detection_count(),
                 support::casefold(support::path_to_utf8(record.local_file.path))};
    return true;
}

void FolderRowCache::walk_all(const ResultState& state, std::size_t budget) {
    pending_.clear();
    // Where the journal will vouch for the list at the next call, the budget counts every record looked at,
    // so that a list whose rows mostly stay (a run's end hands over the same records) is compared in
    // slices as well; elsewhere only rows built anew count, so that every call gets further.
    const bool resumable = state.folder_changes.tracks(state.folder_records);
    std::size_t looked = 0;
    for (auto& [key, entry] : entries_) {
        entry.seen = false;
    }
    bool added_any = false;
    for (std::size_t position = 0; position < state.folder_records.size(); ++position) {
        const core::FolderFileResult& record = state.folder_records[position];
        const auto [found, added] = entries_.try_emplace(record.sha256());
        added_any = added_any || added;
        Entry& entry = found->second;
        if (entry.seen) {
            continue;  // a duplicate key: the first record stands for it, as in a full rebuild's index
        }
        entry.seen = true;
        entry.position = position;
        if (rebuilt_last_ == budget || (resumable && looked == budget)) {
            // Past the budget even the comparison waits: working out a fingerprint costs about half of
            // building the row, and 20,000 of them took 150 ms. A record with a row keeps it until a later
            // call looked; one without is shown from then on.
            pending_.push_back(position);
            continue;
        }
        ++looked;
        std::string fingerprint = folder_row_fingerprint(record, state.selected_folder) +
                                  new_engines_key(folder_new_engines(state, record.sha256()));
        if (entry.row && fingerprint == entry.fingerprint) {
            continue;
        }
        take_record(entry, record, state, std::move(fingerprint));
    }
    retire_unused();
    for (auto& [key, entry] : entries_) {
        entry.seen = false;
    }
    // The same rows as before (a run's end hands over the records the pump merged): the order mostly
    // holds, and checking it costs a fraction of sorting 20,000 rows anew.
    if (added_any || entries_.size() != order_.size()) {
        order_.clear();
        order_.reserve(entries_.size());
        for (auto& [key, entry] : entries_) {
            order_.push_back(&entry);
        }
    }
    const auto before = [](const Entry* x, const Entry* y) { return shown_before(x, y); };
    if (!std::is_sorted(order_.begin(), order_.end(), before)) {
        std::sort(order_.begin(), order_.end(), before);
    }
}

bool FolderRowCache::walk_changes(const ResultState& state, std::span<const std::size_t> positions,
                                  std::size_t budget) {
    std::vector<Entry*> moved;
    std::vector<std::size_t> left;
    for (std::size_t at = 0; at < positions.size(); ++at) {
        const std::size_t position = positions[at];
        if (position >= state.folder_records.size()) {
            return false;
        }
        if (at == budget) {
            left.assign(positions.begin() + static_cast<std::ptrdiff_t>(at), positions.end());
            break;  // the rest waits for the next call, which starts with it
        }
        const core::FolderFileResult& record = state.folder_records[position];
        const auto [found, added] = entries_.try_emplace(record.sha256());
        Entry& entry = found->second;
        if (!added && entry.position != position) {
            return false;  // the key stands at two positions: only a whole walk settles which one counts
        }
        entry.position = position;
        std::string fingerprint = folder_row_fingerprint(record, state.selected_folder) +
                                  new_engines_key(folder_new_engines(state, record.sha256()));
        if (!added && entry.row && fingerprint == entry.fingerprint) {
            continue;
        }
        if (take_record(entry, record, state, std::move(fingerprint)) && !entry.seen) {
            entry.seen = true;  // here: already among the moved ones
            moved.push_back(&entry);
        }
    }
    pending_ = std::move(left);
    for (Entry* entry : moved) {
        entry->seen = false;
    }
    if (moved.empty()) {
        return true;
    }
    // The changed rows leave the order and come back at their new places; the others keep theirs.
    std::sort(moved.begin(), moved.end());
    std::vector<Entry*> kept;
    kept.reserve(order_.size());
    std::copy_if(order_.begin(), order_.end(), std::back_inserter(kept),
                 [&](Entry* entry) { return !std::binary_search(moved.begin(), moved.end(), entry); });
    std::sort(moved.begin(), moved.end(), [](const Entry* x, const Entry* y) { return shown_before(x, y); });
    order_.clear();
    std::merge(kept.begin(), kept.end(), moved.begin(), moved.end(), std::back_inserter(order_),
               [](const Entry* x, const Entry* y) { return shown_before(x, y); });
    return true;
}

SharedRows FolderRowCache::rows(const ResultState& state, bool only_pending_uploads, std::size_t budget) {
    const auto changes = state.folder_changes.since(cursor_, state.folder_records);
    rebuilt_last_ = 0;
    took_changes_last_ = false;
    release_retired();
    if (state.selected_folder != folder_) {
        retire_all();  // the relative paths depend on the folder
        order_.clear();
        pending_.clear();
        folder_ = state.selected_folder;
    } else if (changes) {
        // What an earlier call left over comes first, then what was written since, each position once and
        // in the list's order: a journal that cannot vouch for a position hands over to the whole walk.
        took_changes_last_ = walk_changes(state, positions_to_visit(pending_, *changes), budget);
    }
    if (!took_changes_last_) {
        rebuilt_last_ = 0;
        walk_all(state, budget);
    }
    return shown(state, only_pending_uploads);
}

void FolderRowCache::retire_all() {
    retired_.take_all(entries_);
}

void FolderRowCache::retire_unused() {
    retired_.take_unkept(entries_, [](const Entry& entry) { return entry.seen && entry.row; });
}

void FolderRowCache::release_retired() {
    retired_.release(RELEASE_SLICE);
}

SharedRows FolderRowCache::shown(const ResultState& state, bool only_pending_uploads) const {
    SharedRows rows;
    rows.reserve(order_.size());
    for (const Entry* entry : order_) {
        if (!only_pending_uploads ||
            state.folder_records[entry->position].status == core::RecordStatus::unknown) {
            rows.push_back(entry->row);
        }
    }
    return rows;
}

}  // namespace mcd::gui
