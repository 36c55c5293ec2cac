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
    for (auto& [key, entry] : entries_) {
        entry.seen = false;
    }
    for (std::size_t position = 0; position < state.folder_records.size(); ++position) {
        const core::FolderFileResult& record = state.folder_records[position];
        Entry& entry = entries_[record.sha256()];
        if (entry.seen) {
            continue;  // a duplicate key: the first record stands for it, as in a full rebuild's index
        }
        entry.seen = true;
        entry.position = position;
        std::string fingerprint = folder_row_fingerprint(record, state.selected_folder) +
                                  new_engines_key(folder_new_engines(state, record.sha256()));
        if (entry.row && fingerprint == entry.fingerprint) {
            continue;
        }
        if (rebuilt_last_ == budget) {
            complete_ = false;  // a record without a row yet is shown once a later call built it
        } else {
            take_record(entry, record, state, std::move(fingerprint));
        }
    }
    retire_unused();
    order_.clear();
    order_.reserve(entries_.size());
    for (auto& [key, entry] : entries_) {
        entry.seen = false;
        order_.push_back(&entry);
    }
    std::sort(order_.begin(), order_.end(),
              [](const Entry* x, const Entry* y) { return shown_before(x, y); });
}

bool FolderRowCache::walk_changes(const ResultState& state, std::span<const std::size_t> positions,
                                  std::size_t budget) {
    std::vector<Entry*> moved;
    for (const std::size_t position : positions) {
        if (position >= state.folder_records.size()) {
            return false;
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
        if (!added && fingerprint == entry.fingerprint) {
            continue;
        }
        if (rebuilt_last_ == budget) {
            return false;
        }
        if (take_record(entry, record, state, std::move(fingerprint)) && !entry.seen) {
            entry.seen = true;  // here: already among the moved ones
            moved.push_back(&entry);
        }
    }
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
        folder_ = state.selected_folder;
    } else if (changes && complete_ && changes->size() <= state.folder_records.size() / 4) {
        // A journal that cannot vouch for a position hands over to the whole walk below, and so does one
        // with so many positions that sorting everything anew is as quick.
        took_changes_last_ = walk_changes(state, *changes, budget);
    }
    if (!took_changes_last_) {
        rebuilt_last_ = 0;
        complete_ = true;
        walk_all(state, budget);
    }
    return shown(state, only_pending_uploads);
}

void FolderRowCache::retire_all() {
    while (!entries_.empty()) {
        retired_.push_back(entries_.extract(entries_.begin()));
    }
}

void FolderRowCache::retire_unused() {
    for (auto at = entries_.begin(); at != entries_.end();) {
        const auto next = std::next(at);
        if (!at->second.seen || !at->second.row) {
            retired_.push_back(entries_.extract(at));
        }
        at = next;
    }
}

void FolderRowCache::release_retired() {
    const std::size_t count = std::min(retired_.size(), RELEASE_SLICE);
    retired_.erase(retired_.begin(), retired_.begin() + static_cast<std::ptrdiff_t>(count));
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
