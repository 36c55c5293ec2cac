#include "core/folder_workflow/runner.h"

#include <algorithm>
#include <map>
#include <utility>

#include "core/folder_workflow/discovery.h"
#include "core/support/errors.h"
#include "core/support/paths.h"
#include "core/support/text.h"
#include "core/support/time_text.h"
#include "core/vt_client.h"
#include "core/vt_report_cache.h"
#include "core/workflow.h"

namespace mcd::core {

namespace fs = std::filesystem;

namespace {

constexpr const char* RUN_CANCELLED = "Ordnerlauf wurde abgebrochen.";
constexpr const char* BACKUP_SKIP_REASON =
    "Upload ausgelassen: Alle Fundstellen wirken wie Sicherungs- oder Versionskopien.";
constexpr long long DEFAULT_QUOTA_PAUSE = 65;
constexpr long long SERVER_ERROR_PAUSE = 60;
constexpr long long DAILY_LIMIT_PAUSE = 3600;

std::string name_of(const fs::path& path) {
    return support::path_to_utf8(path.filename());
}

std::string counter(std::size_t index, std::size_t count) {
    return "[" + std::to_string(index) + "/" + std::to_string(count) + "] ";
}

int percent_in(int base, int span, std::size_t index, std::size_t count) {
    return base + static_cast<int>(static_cast<std::size_t>(span) * index / std::max<std::size_t>(count, 1));
}

int status_rank(const std::string& status) {
    if (status == "warning") {
        return 0;
    }
    if (status == "error") {
        return 1;
    }
    if (status == "unknown") {
        return 2;
    }
    if (status == "clean") {
        return 3;
    }
    return 9;
}

// Paths compared as the platform compares them.
std::string path_identity(const fs::path& path) {
    return support::path_compare_key(path);
}

Json string_list(const std::vector<std::string>& texts) {
    Json list = Json::array();
    for (const auto& text : texts) {
        list.push_back(text);
    }
    return list;
}

}  // namespace

// What one call of run() keeps: the state map and its path, the records in order of first discovery and,
// once they are stored in the state, each record's saved text. The state's own "records" member then stays
// an empty object and every save splices the texts in, so a save converts and formats only the records
// that changed since the last one.
struct FolderRunner::Run {
    FolderRunStore& store;
    Json state;
    fs::path state_path;
    bool resumed = false;
    std::vector<std::string> scan_errors;
    std::vector<FolderFileResult> records;
    std::unordered_map<std::string, std::size_t> index_of;  // SHA-256 -> position in `records`
    std::optional<std::vector<std::string>> record_texts;   // aligned with `records` once stored
    std::vector<std::size_t> changed;                       // records stored since the last save
    bool all_changed = true;                                // every record text is new since then

    void save() {
        if (!record_texts) {
            store.save(state_path, state);
        } else if (all_changed) {
            store.save(state_path, state, *record_texts);
        } else {
            store.save_changes(state_path, state, *record_texts, changed);
        }
        changed.clear();
        all_changed = false;
    }

    void save_scan_errors() { state["scan_errors"] = string_list(scan_errors); }

    // Stores every record, in record order.
    void store_all_records() {
        std::vector<std::string> texts;
        texts.reserve(records.size());
        for (const FolderFileResult& record : records) {
            texts.push_back(render_record_member(record));
        }
        record_texts = std::move(texts);
        state["records"] = Json::object();
        all_changed = true;
    }

    void store_record(const FolderFileResult& record) {
        const std::size_t position = index_of.at(record.sha256());
        (*record_texts)[position] = render_record_member(record);
        changed.push_back(position);
    }

    // Puts records and their texts into the given order (positions into `records`).
    void reorder(const std::vector<std::size_t>& order) {
        std::vector<FolderFileResult> sorted_records;
        std::vector<std::string> sorted_texts;
        sorted_records.reserve(order.size());
        sorted_texts.reserve(order.size());
        for (const std::size_t position : order) {
            sorted_records.push_back(std::move(records[position]));
            sorted_texts.push_back(std::move((*record_texts)[position]));
        }
        records = std::move(sorted_records);
        record_texts = std::move(sorted_texts);
        index_of.clear();
        all_changed = true;
    }
};

FolderRunner::FolderRunner(VirusTotalClient& client, FolderRunnerOptions options)
    : client_(client),
      progress_(std::move(options.progress)),
      on_record_(std::move(options.on_record)),
      clock_(options.clock ? options.clock : &support::real_clock()),
      random_(std::move(options.random)) {
    if (options.store) {
        store_ = options.store;
    } else {
        own_store_ = std::make_unique<FolderRunStore>(fs::path(), 30, clock_);
        store_ = own_store_.get();
    }
    if (options.report_cache) {
        report_cache_ = options.report_cache;
    } else {
        own_cache_ = std::make_unique<VirusTotalReportCache>(fs::path(), clock_);
        report_cache_ = own_cache_.get();
    }
}

FolderRunner::~FolderRunner() = default;

void FolderRunner::_report(const std::string& stage, const std::string& message, int percent) const {
    if (progress_) {
        progress_(stage, message, percent);
    }
}

void FolderRunner::_check_cancel(const std::stop_token& cancel) const {
    if (cancel.stop_requested()) {
        throw VirusTotalError(RUN_CANCELLED);
    }
}

void FolderRunner::_wait_after_quota(long long seconds, const std::stop_token& cancel) {
    for (long long second = 0; second < seconds; ++second) {
        _check_cancel(cancel);
        clock_->sleep_for(1.0);
    }
}

void FolderRunner::_with_retries(const std::function<void()>& attempt, const std::stop_token& cancel,
                                 int retries) {
    for (int tried = 0;; ++tried) {
        _check_cancel(cancel);
        const bool last_attempt = tried >= retries;
        try {
            attempt();
            return;
        } catch (const VirusTotalQuotaExceeded& error) {
            _check_cancel(cancel);
            if (error.retry_after_seconds >= DAILY_LIMIT_PAUSE || last_attempt) {
                throw;
            }
            const long long pause =
                error.retry_after_seconds > 0 ? error.retry_after_seconds : DEFAULT_QUOTA_PAUSE;
            _report("quota", "VirusTotal-Kontingent erreicht; " + std::to_string(pause) + " Sekunden Pause.",
                    0);
            _wait_after_quota(pause, cancel);
        } catch (const VirusTotalError& error) {
            _check_cancel(cancel);
            if (last_attempt || (error.status_code && *error.status_code < 500)) {
                throw;
            }
            _report("retry",
                    std::string("Vorübergehender VirusTotal-Fehler; 60 Sekunden Pause: ") + error.what(), 0);
            _wait_after_quota(SERVER_ERROR_PAUSE, cancel);
        }
    }
}

FolderRunResult FolderRunner::run(const fs::path& root_argument, bool allow_upload, std::stop_token cancel,
                                  double wait_timeout_seconds, bool resume,
                                  std::optional<std::vector<fs::path>> given_paths) {
    const fs::path root = absolute_lexical(root_argument);
    FolderRunBegin begun = store_->begin(root, allow_upload, resume);
    Run run{*store_, std::move(begun.state), std::move(begun.path), begun.resumed, {}, {}, {}, {}, {}, true};

    const auto scan_note = [&](const std::string& message) {
        run.scan_errors.push_back(message);
        _report("scan", message, 2);
    };
    const auto skip_note = [&](const std::string& message) { _report("scan", message, 2); };

    _report("scan", "EXE-Dateien werden rekursiv gesucht: " + support::path_to_utf8(root), 1);

    // Discovery: a counting pass first, so the collecting pass can show a count out of a total.
    std::size_t estimated_total = 0;
    std::vector<fs::path> paths;
    if (!given_paths) {
        try {
            estimated_total = count_executables(root, scan_note, skip_note, cancel);
        } catch (const fs::filesystem_error& error) {
            scan_note(std::string("Vorabzähllauf fehlgeschlagen, genaue Anzahl unbekannt: ") + error.what());
            estimated_total = 0;
        }
        paths = discover_executables(
            root, scan_note, skip_note,
            [&](std::size_t n, const fs::path& path) {
                if (estimated_total > 0) {
                    _report("scan", counter(n, estimated_total) + "EXE-Datei gefunden: " + name_of(path),
                            std::min<int>(24, percent_in(2, 22, n, estimated_total)));
                } else {
                    _report("scan", "[" + std::to_string(n) + "] EXE-Datei gefunden: " + name_of(path),
                            std::min<int>(24, 2 + static_cast<int>(n % 22)));
                }
            },
            cancel);
    } else {
        std::map<std::string, fs::path> unique;
        for (fs::path& path : *given_paths) {
            unique.emplace(path_identity(path), std::move(path));
        }
        for (auto& [identity, path] : unique) {
            paths.push_back(std::move(path));
        }
        sort_paths_casefolded(paths);
        _report("scan", std::to_string(paths.size()) + " EXE-Dateien aus den Windows-Anwendungen übernommen.",
                20);
    }

    std::string found_message = std::to_string(paths.size()) + " EXE-Dateien im Zielordner gefunden.";
    if (estimated_total > 0) {
        found_message += " (Vorab: " + std::to_string(estimated_total) + ")";
    }
    _report("scan", found_message, 4);
    run.state["files_found"] = paths.size();
    Json backup_named = Json::array();
    for (const fs::path& path : backup_named_executables(paths)) {
        backup_named.push_back(support::path_to_utf8(path));
    }
    run.state["backup_named_files"] = std::move(backup_named);
    run.save_scan_errors();
    run.state["phase"] = "hash";
    run.save();

    // Hashing. Records of the run being continued are found by SHA-256, so the real paths always come
    // from this walk (saved path texts may carry replacement characters).
    std::unordered_map<std::string, const Json*> saved_records;
    if (const auto saved = run.state.find("records"); saved != run.state.end() && saved->is_object()) {
        for (const auto& [sha, value] : saved->items()) {
            saved_records.emplace(sha, &value);
        }
    }
    run.records.reserve(paths.size());
    for (std::size_t i = 1; i <= paths.size(); ++i) {
        const fs::path& path = paths[i - 1];
        _check_cancel(cancel);
        _report("hash", counter(i, paths.size()) + "Gefundene EXE: " + name_of(path) + " (SHA-256-Scan)",
                percent_in(2, 23, i, paths.size()));
        LocalFileInfo info;
        try {
            info = inspect_local_file(path, cancel);
        } catch (const fs::filesystem_error& error) {
            run.scan_errors.push_back(support::path_to_utf8(path) + ": " + error.what());
            run.save_scan_errors();
            run.save();
            continue;
        } catch (const VirusTotalError& error) {
            _check_cancel(cancel);
            run.scan_errors.push_back(support::path_to_utf8(path) + ": " + error.what());
            run.save_scan_errors();
            run.save();
            continue;
        }
        if (const auto known = run.index_of.find(info.sha256); known != run.index_of.end()) {
            run.records[known->second].paths.push_back(path);
            continue;
        }
        FolderFileResult record;
        if (const auto saved = saved_records.find(info.sha256); saved != saved_records.end()) {
            record = FolderFileResult::from_dict(*saved->second);
            record.error.clear();
        }
        record.local_file = std::move(info);
        record.paths = {path};
        run.index_of.emplace(record.sha256(), run.records.size());
        run.records.push_back(std::move(record));
    }
    saved_records.clear();

    // Newer answers from the shared report cache.
    for (FolderFileResult& record : run.records) {
        const auto cached = report_cache_->get(record.sha256());
        if (cached && (record.last_checked_at.empty() || cached->checked_at > record.last_checked_at)) {
            record.report = cached->report;
            record.status = cached->status;
            record.last_checked_at = cached->checked_at;
        }
    }

    run.save_scan_errors();
    run.store_all_records();
    run.state["phase"] = "query";
    run.save();

    // Answers this run obtained itself, on any day it was resumed, are never due again within it.
    const std::optional<support::TimePoint> run_started =
        support::parse_iso(json_text(json_member(run.state, "started_at")));
    const std::set<std::string> refresh =
        select_records_for_refresh(run.records, clock_->now(), random_, run_started);
    const std::set<std::string> newest_backups = latest_backup_hashes(run.records);
    _report("query",
            std::to_string(paths.size()) + " gefundene EXE → " + std::to_string(run.records.size()) +
                " eindeutige SHA-256; " +
                std::to_string(paths.size() - std::min(paths.size(), run.records.size())) +
                " Duplikate entfallen. " + std::to_string(refresh.size()) +
                " Hashes werden jetzt bei VirusTotal abgefragt.",
            24);

    const auto hand_out = [&](const FolderFileResult& record) {
        if (on_record_) {
            on_record_(record);
        }
    };
    // One request step of a record. The quota ends the run once its phase is saved; any other service
    // error becomes the record's error (a cancellation is raised again by _check_cancel, never recorded).
    const auto request = [&](FolderFileResult& record, const std::function<void()>& step) {
        try {
            step();
            return true;
        } catch (const VirusTotalQuotaExceeded&) {
            run.state["phase"] = "quota";
            run.save();
            throw;
        } catch (const VirusTotalError& error) {
            _check_cancel(cancel);
            record.status = "error";
            record.error = error.what();
            return false;
        }
    };

    std::vector<std::size_t> awaiting;  // positions in run.records
    const std::size_t count = run.records.size();
    // Records without an answer go before those only due for a refresh, so that a resumed run spends
    // its daily budget on new files first.
    const std::vector<std::size_t> query_positions = records_in_query_order(run.records, refresh);
    for (std::size_t i = 1; i <= count; ++i) {
        const std::size_t position = query_positions[i - 1];
        FolderFileResult& record = run.records[position];
        const int percent = percent_in(25, 40, i, count);
        const std::string name = name_of(record.local_file.path);
        _check_cancel(cancel);
        const bool due = refresh.count(record.sha256()) != 0;
        if (is_settled_status(record.status) && !due && !(record.status == "unknown" && allow_upload)) {
            _report("resume", counter(i, count) + "Fortgesetzt: " + name, percent);
            hand_out(record);
            continue;
        }
        if (record.status == "uploaded" && !record.analysis_id.empty()) {
            awaiting.push_back(position);
            hand_out(record);
            continue;
        }

        const std::string previous_status = record.status;
        record.status = "pending";
        record.error.clear();
        record.skip_reason.clear();
        _report("query", counter(i, count) + "Hash-Abfrage: " + name, percent);

        std::optional<FileReport> report;
        bool failed = false;
        // A recent not-found answer is not asked again before an upload.
        if (!(previous_status == "unknown" && !due)) {
            failed = !request(record, [&] {
                try {
                    report =
                        _api_call([&] { return client_.get_file_report(record.sha256(), cancel); }, cancel);
                } catch (const VirusTotalNotFound&) {
                    _check_cancel(cancel);
                    record.status = "unknown";
                    record.report.reset();
                    record.last_checked_at = report_cache_->put_unknown(record.sha256());
                }
            });
        }

        if (failed) {
            // Recorded below like every other decision.
        } else if (report) {
            record.status = verdict_of(*report);
            record.report = std::move(report);
            record.last_checked_at = report_cache_->put(*record.report, record.status);
        } else if (!allow_upload) {
            record.status = "unknown";
            if (record.last_checked_at.empty()) {
                record.last_checked_at = report_cache_->put_unknown(record.sha256());
            }
        } else if (!record.paths.empty() &&
                   std::all_of(record.paths.begin(), record.paths.end(),
                               [](const fs::path& p) { return is_backup_named(p); }) &&
                   newest_backups.count(record.sha256()) == 0) {
            record.status = "unknown";
            record.skip_reason = BACKUP_SKIP_REASON;
        } else {
            _report("upload", "Unbekannte eigene Datei wird hochgeladen: " + name, percent);
            request(record, [&] {
                const std::string analysis_id =
                    _api_call([&] { return client_.upload_file(record.local_file.path, cancel); }, cancel);
                if (analysis_id.empty()) {
                    record.status = "error";
                    record.error = "VirusTotal lieferte keine Analyse-ID.";
                } else {
                    record.status = "uploaded";
                    record.uploaded = true;
                    record.analysis_id = analysis_id;
                    awaiting.push_back(position);
                }
            });
        }
        run.store_record(record);
        run.save();
        hand_out(record);
    }

    std::sort(awaiting.begin(), awaiting.end());  // analyses are awaited in record order
    run.state["phase"] = "analysis";
    run.save();

    for (std::size_t i = 1; i <= awaiting.size(); ++i) {
        FolderFileResult& record = run.records[awaiting[i - 1]];
        _check_cancel(cancel);
        _report("analysis",
                counter(i, awaiting.size()) + "Analyseergebnis: " + name_of(record.local_file.path),
                percent_in(65, 34, i, awaiting.size()));
        request(record, [&] {
            _api_call(
                [&] { return client_.wait_for_analysis(record.analysis_id, wait_timeout_seconds, cancel); },
                cancel);
            FileReport report =
                _api_call([&] { return client_.get_file_report(record.sha256(), cancel); }, cancel);
            record.status = verdict_of(report);
            record.report = std::move(report);
            record.error.clear();
            record.last_checked_at = report_cache_->put(*record.report, record.status);
        });
        run.store_record(record);
        run.save();
        hand_out(record);
    }

    // Final order: warnings, errors, unknown, clean, others; more detections first; then by path. The
    // keys are worked out once per record, not once per comparison.
    struct SortKey {
        int rank;
        std::size_t detections;
        std::string path;
        std::size_t position;
    };
    std::vector<SortKey> order;
    order.reserve(run.records.size());
    for (std::size_t i = 0; i < run.records.size(); ++i) {
        const FolderFileResult& record = run.records[i];
        order.push_back(
            {status_rank(record.status), record.detection_count(), path_sort_key(record.local_file.path), i});
    }
    std::stable_sort(order.begin(), order.end(), [](const SortKey& a, const SortKey& b) {
        if (a.rank != b.rank) {
            return a.rank < b.rank;
        }
        if (a.detections != b.detections) {
            return a.detections > b.detections;
        }
        return a.path < b.path;
    });

    std::vector<std::size_t> positions;
    positions.reserve(order.size());
    for (const SortKey& key : order) {
        positions.push_back(key.position);
    }
    run.reorder(positions);

    FolderRunResult result;
    result.root = root;
    result.records = std::move(run.records);
    result.files_found = paths.size();
    result.scan_errors = run.scan_errors;
    result.state_path = run.state_path;
    result.resumed = run.resumed;

    run.state["phase"] = result.errors() == 0 ? "completed" : "completed-with-errors";
    run.state["summary"] = result.summary();
    run.state["completed_at"] = store_->now_text();
    run.save();

    _report("completed", result.message(), 100);
    return result;
}

}  // namespace mcd::core
