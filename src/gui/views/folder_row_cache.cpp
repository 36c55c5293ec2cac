#include "gui/views/folder_row_cache.h"

#include <algorithm>
#include <numeric>

#include "core/support/text.h"

namespace mcd::gui {

namespace {

// Everything of a record that its row shows or sorts by, cheaply: the report stands in through its
// engine count, its date and the analysis (a new answer changes at least one of them).
std::string fingerprint_of(const core::FolderFileResult& record) {
    std::string text = record.status;
    text += '\x1f';
    text += record.uploaded ? '1' : '0';
    text += std::to_string(record.paths.size());
    text += '\x1f';
    if (record.report) {
        text += std::to_string(record.report->engines.size());
        text += '/';
        text += std::to_string(record.report->last_analysis_date.value_or(0));
        text += '/';
        text += record.report->sha256;
    }
    for (const std::string* part : {&record.analysis_id, &record.error, &record.last_checked_at,
                                    &record.local_file.signature_status, &record.local_file.path.native()}) {
        text += '\x1f';
        text += *part;
    }
    return text;
}

}  // namespace

SharedRows FolderRowCache::rows(const ResultState& state, bool only_pending_uploads, std::size_t budget) {
    if (state.selected_folder != folder_) {
        entries_.clear();  // the relative paths depend on the folder
        folder_ = state.selected_folder;
    }
    rebuilt_last_ = 0;
    complete_ = true;
    for (auto& [key, entry] : entries_) {
        entry.seen = false;
    }
    std::vector<Entry*> shown;
    shown.reserve(state.folder_records.size());
    for (const core::FolderFileResult& record : state.folder_records) {
        Entry& entry = entries_[record.sha256()];
        if (entry.seen) {
            continue;  // a duplicate key: the first record stands for it, as in a full rebuild's index
        }
        entry.seen = true;
        std::string fingerprint = fingerprint_of(record);
        if (!entry.row || fingerprint != entry.fingerprint) {
            if (rebuilt_last_ == budget) {
                complete_ = false;
                if (!entry.row) {
                    continue;  // shown once a later call built its row
                }
            } else {
                entry.row = std::make_shared<const RowMap>(folder_result_row(record, state.selected_folder));
                entry.fingerprint = std::move(fingerprint);
                entry.rank = status_rank(record.status);
                entry.detections = record.detection_count();
                entry.name = support::casefold(support::path_to_utf8(record.local_file.path));
                ++rebuilt_last_;
            }
        }
        if (!only_pending_uploads || record.status == "unknown") {
            shown.push_back(&entry);
        }
    }
    std::erase_if(entries_, [](const auto& item) { return !item.second.seen || !item.second.row; });
    std::stable_sort(shown.begin(), shown.end(), [](const Entry* x, const Entry* y) {
        if (x->rank != y->rank) {
            return x->rank < y->rank;
        }
        if (x->detections != y->detections) {
            return x->detections > y->detections;
        }
        return x->name < y->name;
    });
    SharedRows rows;
    rows.reserve(shown.size());
    for (const Entry* entry : shown) {
        rows.push_back(entry->row);
    }
    return rows;
}

}  // namespace mcd::gui
