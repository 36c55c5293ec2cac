#pragma once

// The state of one call of FolderRunner::run(), for the runner's own source alone.

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/folder_workflow/run_store.h"
#include "core/folder_workflow/runner.h"
#include "core/folder_workflow/state_file.h"
#include "core/run_guards/service_outage.h"
#include "core/support/text.h"
#include "core/support/threads.h"

namespace mcd::core {

namespace folder_run_parts {

// Threads that read and parse saved answers: one per core, at most 8.
inline std::size_t reading_threads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores == 0 ? 1 : cores, 1, 8);
}

inline Json string_list(const std::vector<std::string>& texts) {
    Json list = Json::array();
    for (const auto& text : texts) {
        list.push_back(text);
    }
    return list;
}

}  // namespace folder_run_parts

// What one call of run() keeps: the state map and its path, the records in order of first discovery and,
// once they are stored in the state, what each record's saved text is. The state's own "records" member
// then stays an empty object and every save splices the texts in, so a save converts and formats only the
// records that changed since the last one. A record's text is rendered from the record when it is
// written; only a record that is being changed and not yet stored again keeps its stored text, so the
// texts of many records are never all held at once.
struct FolderRunner::Run {
    Run(FolderRunStore& run_store, std::filesystem::path run_root, bool upload, std::stop_token stop,
        double wait_timeout, FolderRunBegin begun)
        : store(run_store),
          root(std::move(run_root)),
          allow_upload(upload),
          cancel(std::move(stop)),
          wait_timeout_seconds(wait_timeout),
          state(std::move(begun.state)),
          state_path(std::move(begun.path)),
          resumed(begun.resumed) {}

    FolderRunStore& store;
    std::filesystem::path root;
    bool allow_upload = false;
    std::stop_token cancel;
    double wait_timeout_seconds = 1800;
    Json state;
    std::filesystem::path state_path;
    bool resumed = false;
    bool dry = false;                 // a plan: nothing is saved
    bool quiet = false;               // no record asks anything: the phases in between are not written
    std::size_t estimated_total = 0;  // found by the walk; 0 when no walk was made
    std::vector<std::filesystem::path> paths;
    std::set<std::string> refresh;         // hashes due for a new answer
    std::set<std::string> newest_backups;  // backup-only hashes that may still be uploaded
    std::vector<std::size_t> awaiting;     // positions in `records` whose analysis is awaited
    std::vector<std::string> scan_errors;
    std::vector<FolderFileResult> records;
    std::unordered_map<std::string, std::size_t> index_of;  // SHA-256 -> position in `records`
    bool stored = false;                                    // the records are in the state
    std::vector<std::optional<std::string>> kept_texts;     // aligned with `records` once stored
    std::vector<std::size_t> changed;                       // records stored since the last save
    bool all_changed = true;                                // every record text is new since then
    OutageWatch outage;                                     // files in a row the service did not answer

    // The saved texts of the records, rendered on every core a slice at a time as the file is written.
    RecordMembers members() {
        RecordMembers texts;
        texts.count = records.size();
        texts.texts = [this](std::size_t first, std::size_t last,
                             const std::function<void(std::string_view)>& take) {
            constexpr std::size_t SLICE = 1024;
            std::vector<std::string> slice;
            for (std::size_t from = first; from < last; from += SLICE) {
                const std::size_t until = std::min(last, from + SLICE);
                slice.assign(until - from, std::string());
                const auto render = [&](std::size_t i) {
                    const auto& kept = kept_texts[from + i];
                    slice[i] = kept ? *kept : render_record_member(records[from + i]);
                };
                if (slice.size() == 1) {
                    render(0);
                } else {
                    support::parallel_for(slice.size(), folder_run_parts::reading_threads(), render);
                }
                for (const std::string& text : slice) {
                    take(text);
                }
            }
        };
        return texts;
    }

    void save() {
        if (dry) {
            return;
        }
        if (!stored) {
            store.save(state_path, state);
        } else if (all_changed) {
            store.save_with(state_path, state, members());
        } else {
            store.save_changes_with(state_path, state, members(), changed);
        }
        changed.clear();
        all_changed = false;
    }

    void save_scan_errors() { state["scan_errors"] = folder_run_parts::string_list(scan_errors); }

    void save_phase(const char* phase) {
        state["phase"] = phase;
        if (!quiet) {
            save();
        }
    }

    void scan_error(const std::filesystem::path& path, const std::exception& error) {
        scan_errors.push_back(support::path_to_utf8(path) + ": " + error.what());
        save_scan_errors();
        save();
    }

    // Stores every record, in record order.
    void store_all_records() {
        kept_texts.assign(records.size(), std::nullopt);
        stored = true;
        state["records"] = Json::object();
        all_changed = true;
    }

    // Before a stored record is changed: its stored text stays what a save writes until it is stored again.
    void keep_text(std::size_t position) {
        if (stored && !kept_texts[position]) {
            kept_texts[position] = render_record_member(records[position]);
        }
    }

    void store_record(const FolderFileResult& record) {
        const std::size_t position = index_of.at(record.sha256());
        kept_texts[position].reset();
        changed.push_back(position);
    }

    // Puts records and their texts into the given order (positions into `records`).
    void reorder(const std::vector<std::size_t>& order) {
        std::vector<FolderFileResult> sorted_records;
        std::vector<std::optional<std::string>> sorted_texts;
        sorted_records.reserve(order.size());
        sorted_texts.reserve(order.size());
        for (const std::size_t position : order) {
            sorted_records.push_back(std::move(records[position]));
            sorted_texts.push_back(std::move(kept_texts[position]));
        }
        records = std::move(sorted_records);
        kept_texts = std::move(sorted_texts);
        index_of.clear();
        all_changed = true;
    }
};

}  // namespace mcd::core
