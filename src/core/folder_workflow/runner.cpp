#include "core/folder_workflow/runner.h"

#include <algorithm>
#include <map>
#include <thread>
#include <utility>

#include "core/folder_workflow/discovery.h"
#include "core/folder_workflow/query_step.h"
#include "core/folder_workflow/runner_run.h"
#include "core/run_guards/resume_notice.h"
#include "core/run_guards/service_outage.h"
#include "core/service/errors.h"
#include "core/service/vt_client.h"
#include "core/service/vt_report_cache.h"
#include "core/single_file/hashing.h"
#include "core/single_file/ordered_hasher.h"
#include "core/support/paths.h"
#include "core/support/text.h"
#include "core/support/threads.h"
#include "core/support/time_text.h"

namespace mcd::core {

namespace fs = std::filesystem;

namespace {

constexpr const char* RUN_CANCELLED = "Ordnerlauf wurde abgebrochen.";
constexpr const char* BACKUP_SKIP_REASON =
    "Upload ausgelassen: Alle Fundstellen wirken wie Sicherungs- oder Versionskopien.";

std::string name_of(const fs::path& path) {
    return support::path_to_utf8(path.filename());
}

std::string counter(std::size_t index, std::size_t count) {
    return "[" + std::to_string(index) + "/" + std::to_string(count) + "] ";
}

int percent_in(int base, int span, std::size_t index, std::size_t count) {
    return base + static_cast<int>(static_cast<std::size_t>(span) * index / std::max<std::size_t>(count, 1));
}

ServiceCallTexts folder_call_texts() {
    ServiceCallTexts texts;
    texts.cancelled = RUN_CANCELLED;
    texts.quota_pause = [](long long seconds, const VirusTotalError&) {
        return "VirusTotal-Kontingent erreicht; " + std::to_string(seconds) + " Sekunden Pause.";
    };
    texts.error_pause = [](long long, const VirusTotalError& error) {
        return std::string("Vorübergehender VirusTotal-Fehler; 60 Sekunden Pause: ") + error.what();
    };
    return texts;
}

}  // namespace

FolderRunner::FolderRunner(VirusTotalClient& client, FolderRunnerOptions options)
    : client_(client),
      progress_(never_backwards(std::move(options.progress), progress_floor_)),
      on_record_(std::move(options.on_record)),
      on_forecast_(std::move(options.on_forecast)),
      on_history_settled_(std::move(options.on_history_settled)),
      clock_(options.clock ? options.clock : &support::real_clock()),
      random_(std::move(options.random)),
      store_(options.store ? std::move(options.store)
                           : std::make_shared<FolderRunStore>(fs::path(), 30, clock_)),
      report_cache_(options.report_cache ? std::move(options.report_cache)
                                         : std::make_shared<VirusTotalReportCache>(fs::path(), clock_)),
      calls_(client_, *clock_, progress_, folder_call_texts()) {}

FolderRunner::~FolderRunner() = default;

void FolderRunner::report(const std::string& stage, const std::string& message, int percent) const {
    if (progress_) {
        progress_(stage, message, percent);
    }
}

void FolderRunner::hand_out(const FolderFileResult& record) const {
    if (on_record_) {
        on_record_(record);
    }
}

FolderRunResult FolderRunner::run(const fs::path& root_argument, bool allow_upload, std::stop_token cancel,
                                  double wait_timeout_seconds, bool resume,
                                  std::optional<std::vector<fs::path>> given_paths) {
    const fs::path root = absolute_lexical(root_argument);
    progress_floor_->reset();
    Run run(*store_, root, allow_upload, std::move(cancel), wait_timeout_seconds,
            store_->begin(root, allow_upload, resume));
    if (on_history_settled_) {
        on_history_settled_(root);
    }
    if (run.resumed) {
        report("resume", folder_resume_notice(run.state), 0);
    }
    scan_phase(run, std::move(given_paths));
    hash_phase(run);
    merge_cached_answers(run);
    if (on_forecast_) {
        on_forecast_(forecast(run));
    }
    query_phase(run);
    analysis_phase(run);
    return finish(run);
}

FolderRunPlan FolderRunner::plan(const fs::path& root_argument, bool allow_upload, std::stop_token cancel,
                                 double wait_timeout_seconds, bool resume,
                                 std::optional<std::vector<fs::path>> given_paths) {
    const fs::path root = absolute_lexical(root_argument);
    progress_floor_->reset();
    Run run(*store_, root, allow_upload, std::move(cancel), wait_timeout_seconds,
            store_->peek(root, allow_upload, resume));
    run.dry = true;
    scan_phase(run, std::move(given_paths));
    hash_phase(run);
    merge_cached_answers(run);

    FolderRunPlan plan;
    plan.root = root;
    plan.forecast = forecast(run);
    plan.files_found = run.paths.size();
    plan.unique_files = run.records.size();
    plan.scan_errors = run.scan_errors;
    plan.resumes = run.resumed;
    return plan;
}

RequestForecast FolderRunner::forecast(const Run& run) const {
    RequestForecast forecast;
    forecast.counted_today = client_.requests_today();
    forecast.daily_limit = client_.daily_request_limit();
    const auto polls = polls_per_wait(run.wait_timeout_seconds, client_.min_interval());
    for (const FolderFileResult& record : run.records) {
        const bool due = run.refresh.count(record.sha256()) != 0;
        add_record_requests(forecast, folder_query_step(record, due, run.allow_upload, run.newest_backups),
                            expected_answer(std::string(record.status.word())), record.local_file.size,
                            polls);
    }
    add_forecast_notes(forecast, run.wait_timeout_seconds, client_.min_interval());
    return forecast;
}

// Discovery: one walk; the found lines count out of its total once it is known.
std::vector<fs::path> FolderRunner::discover(Run& run) {
    const auto scan_note = [&](const std::string& message) {
        run.scan_errors.push_back(message);
        report("scan", message, 2);
    };
    const auto skip_note = [&](const std::string& message) { report("scan", message, 2); };
    FolderDiscovery found = discover_for_run(
        run.root, scan_note, skip_note,
        [&](const std::string& message, int percent) { report("scan", message, percent); }, run.cancel);
    run.estimated_total = found.total;
    return std::move(found.paths);
}

void FolderRunner::scan_phase(Run& run, std::optional<std::vector<fs::path>> given_paths) {
    report("scan", "EXE-Dateien werden rekursiv gesucht: " + support::path_to_utf8(run.root), 1);
    if (!given_paths) {
        run.paths = discover(run);
    } else {
        std::map<std::string, fs::path> unique;
        for (fs::path& path : *given_paths) {
            unique.emplace(support::path_compare_key(path), std::move(path));
        }
        for (auto& [identity, path] : unique) {
            run.paths.push_back(std::move(path));
        }
        sort_paths_casefolded(run.paths);
        report("scan",
               std::to_string(run.paths.size()) + " EXE-Dateien aus den Windows-Anwendungen übernommen.", 20);
    }

    std::string found_message = std::to_string(run.paths.size()) + " EXE-Dateien im Zielordner gefunden.";
    if (run.estimated_total > 0) {
        found_message += " (Vorab: " + std::to_string(run.estimated_total) + ")";
    }
    report("scan", found_message, 4);
    run.state["files_found"] = run.paths.size();
    Json backup_named = Json::array();
    for (const fs::path& path : backup_named_executables(run.paths)) {
        backup_named.push_back(support::path_to_utf8(path));
    }
    run.state["backup_named_files"] = std::move(backup_named);
    run.save_scan_errors();
    run.save_phase("hash");
}

// Records of the run being continued are found by SHA-256, so the real paths always come from this walk
// (saved path texts may carry replacement characters).
void FolderRunner::hash_phase(Run& run) {
    std::unordered_map<std::string, const Json*> saved_records;
    if (const auto saved = run.state.find("records"); saved != run.state.end() && saved->is_object()) {
        for (const auto& [sha, value] : saved->items()) {
            saved_records.emplace(sha, &value);
        }
    }
    const std::vector<fs::path>& paths = run.paths;
    run.records.reserve(paths.size());
    // Files are hashed on every core; their results are taken in path order, as one thread would.
    OrderedHasher hasher(paths, hashing_workers(), run.cancel);
    // Meanwhile the report cache reads its index, which the next phase needs (nothing else touches the
    // cache until then). A run that stops here stops that too: the thread is asked to as it is destroyed.
    std::jthread cache_index([cache = report_cache_](std::stop_token stop) { cache->prepare(stop); });
    for (std::size_t i = 1; i <= paths.size(); ++i) {
        const fs::path& path = paths[i - 1];
        calls_.check_cancel(run.cancel);
        std::optional<OrderedHasher::Outcome> outcome = hasher.next();
        calls_.check_cancel(run.cancel);
        report("hash", counter(i, paths.size()) + "Gefundene EXE: " + name_of(path) + " (SHA-256-Scan)",
               percent_in(2, 23, i, paths.size()));
        LocalFileInfo info;
        try {
            if (!outcome) {
                throw std::logic_error("hashing ended before its last file");
            }
            if (outcome->error) {
                std::rethrow_exception(outcome->error);
            }
            info = std::move(outcome->info);
        } catch (const fs::filesystem_error& error) {
            run.scan_error(path, error);
            continue;
        } catch (const VirusTotalError& error) {
            calls_.check_cancel(run.cancel);
            run.scan_error(path, error);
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
    cache_index.join();  // the index is read to its end
}

// Newer answers from the shared report cache; then every record is stored and the refresh set chosen.
void FolderRunner::merge_cached_answers(Run& run) {
    std::vector<std::string> hashes;
    hashes.reserve(run.records.size());
    for (const FolderFileResult& record : run.records) {
        hashes.push_back(record.sha256());
    }
    auto answers = report_cache_->get_many(hashes, folder_run_parts::reading_threads());
    for (std::size_t i = 0; i < run.records.size(); ++i) {
        FolderFileResult& record = run.records[i];
        auto& cached = answers[i];
        if (cached && (record.last_checked_at.empty() || cached->checked_at > record.last_checked_at)) {
            record.report = std::move(cached->report);
            record.status = cached->status;
            record.last_checked_at = cached->checked_at;
        }
    }
    answers.clear();

    run.save_scan_errors();
    run.store_all_records();

    // Answers this run obtained itself, on any day it was resumed, are never due again within it.
    const std::optional<support::TimePoint> run_started =
        support::parse_iso(json_text(json_member(run.state, "started_at")));
    run.refresh = select_records_for_refresh(run.records, clock_->now(), random_, run_started);
    run.newest_backups = latest_backup_hashes(run.records);
    if (run.dry) {
        return;
    }
    // When every record is settled without a request, the run goes straight to its end, and only the
    // completed state is written: a run stopped before then is rebuilt from the walk and the report cache
    // exactly as now.
    run.quiet = std::all_of(run.records.begin(), run.records.end(), [&](const FolderFileResult& record) {
        return folder_query_step(record, run.refresh.count(record.sha256()) != 0, run.allow_upload,
                                 run.newest_backups)
            .settled;
    });
    run.save_phase("query");
    const std::size_t found = run.paths.size();
    report("query",
           std::to_string(found) + " gefundene EXE → " + std::to_string(run.records.size()) +
               " eindeutige SHA-256; " + std::to_string(found - std::min(found, run.records.size())) +
               " Duplikate entfallen. " + std::to_string(run.refresh.size()) +
               " Hashes werden jetzt bei VirusTotal abgefragt.",
           24);
}

bool FolderRunner::request(Run& run, FolderFileResult& record, const std::function<void()>& step) const {
    try {
        step();
        run.outage.answered();
        return true;
    } catch (const VirusTotalQuotaExceeded&) {
        run.save_phase("quota");
        report_cache_->fold_journal();
        throw;
    } catch (const VirusTotalError& error) {
        calls_.check_cancel(run.cancel);
        record.status = RecordStatus::error;
        record.error = error.what();
        if (run.outage.failed(error)) {
            run.store_record(record);
            run.save();
            run.outage.stop(error);
        }
        return false;
    }
}

// Records without an answer go before those only due for a refresh, so that a resumed run spends its daily
// budget on new files first.
void FolderRunner::query_phase(Run& run) {
    const std::size_t count = run.records.size();
    const std::vector<std::size_t> query_positions = records_in_query_order(run.records, run.refresh);
    for (std::size_t i = 1; i <= count; ++i) {
        const std::size_t position = query_positions[i - 1];
        FolderFileResult& record = run.records[position];
        const int percent = percent_in(25, 40, i, count);
        const std::string name = name_of(record.local_file.path);
        calls_.check_cancel(run.cancel);
        const bool due = run.refresh.count(record.sha256()) != 0;
        const QueryStep step = folder_query_step(record, due, run.allow_upload, run.newest_backups);
        if (step.settled) {
            report("resume", counter(i, count) + "Fortgesetzt: " + name, percent);
            hand_out(record);
            continue;
        }
        if (step.awaits_analysis) {
            run.awaiting.push_back(position);
            hand_out(record);
            continue;
        }
        report("query", counter(i, count) + "Hash-Abfrage: " + name, percent);
        query_record(run, record, position, step, percent);
        run.store_record(record);
        run.save();
        hand_out(record);
    }
    std::sort(run.awaiting.begin(), run.awaiting.end());  // analyses are awaited in record order
    run.save_phase("analysis");
}

void FolderRunner::query_record(Run& run, FolderFileResult& record, std::size_t position,
                                const QueryStep& step, int percent) {
    run.keep_text(position);
    record.status = RecordStatus::pending;
    record.error.clear();
    record.skip_reason.clear();

    std::optional<FileReport> answer;
    // A recent not-found answer is not asked again before an upload.
    if (step.asks) {
        const bool answered = request(run, record, [&] {
            answer = calls_.query(record.sha256(), run.cancel);
            if (!answer) {
                record.status = RecordStatus::unknown;
                record.report.reset();
                record.last_checked_at = report_cache_->put_unknown(record.sha256());
            }
        });
        if (!answered) {
            return;
        }
    }
    if (answer) {
        settle_with_report(record, std::move(*answer), *report_cache_);
    } else if (!run.allow_upload) {
        record.status = RecordStatus::unknown;
        if (record.last_checked_at.empty()) {
            record.last_checked_at = report_cache_->put_unknown(record.sha256());
        }
    } else if (!step.may_upload) {
        record.status = RecordStatus::unknown;
        record.skip_reason = record.local_file.size == 0 ? EMPTY_FILE_SKIP_REASON : BACKUP_SKIP_REASON;
    } else {
        report("upload", "Unbekannte eigene Datei wird hochgeladen: " + name_of(record.local_file.path),
               percent);
        // Saved before the upload is sent: should the run stop before the answer arrives, the service
        // may have the file all the same, so the resumed run asks by hash before it uploads again.
        record.status = "pending";
        report_cache_->put_upload_started(record.sha256());
        run.store_record(record);
        run.save();
        run.keep_text(position);
        request(run, record, [&] {
            const std::string analysis_id = calls_.upload(record.local_file.path, run.cancel);
            if (analysis_id.empty()) {
                record.status = RecordStatus::error;
                record.error = NO_ANALYSIS_ID;
            } else {
                record.status = RecordStatus::uploaded;
                record.uploaded = true;
                record.analysis_id = analysis_id;
                run.awaiting.push_back(position);
            }
        });
    }
}

void FolderRunner::analysis_phase(Run& run) {
    const std::size_t count = run.awaiting.size();
    for (std::size_t i = 1; i <= count; ++i) {
        FolderFileResult& record = run.records[run.awaiting[i - 1]];
        calls_.check_cancel(run.cancel);
        run.keep_text(run.awaiting[i - 1]);
        report("analysis", counter(i, count) + "Analyseergebnis: " + name_of(record.local_file.path),
               percent_in(65, 34, i, count));
        request(run, record, [&] {
            settle_with_report(record,
                               calls_.refreshed_report(record.analysis_id, record.sha256(),
                                                       run.wait_timeout_seconds, run.cancel),
                               *report_cache_);
            record.error.clear();
        });
        run.store_record(record);
        run.save();
        hand_out(record);
    }
}

// Final order: the one display order (status, more detections first, path). The keys are worked out
// once per record, not once per comparison.
FolderRunResult FolderRunner::finish(Run& run) {
    struct SortKey {
        DisplayKey key;
        std::size_t position;
    };
    std::vector<SortKey> order;
    order.reserve(run.records.size());
    for (std::size_t i = 0; i < run.records.size(); ++i) {
        const FolderFileResult& record = run.records[i];
        order.push_back(
            {{display_rank(record.status), record.detection_count(), path_sort_key(record.local_file.path)},
             i});
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const SortKey& a, const SortKey& b) { return shown_before(a.key, b.key); });
    std::vector<std::size_t> positions;
    positions.reserve(order.size());
    for (const SortKey& key : order) {
        positions.push_back(key.position);
    }
    run.reorder(positions);

    FolderRunResult result;
    result.root = run.root;
    result.records = std::move(run.records);
    result.files_found = run.paths.size();
    result.scan_errors = run.scan_errors;
    result.state_path = run.state_path;
    result.resumed = run.resumed;

    run.state["summary"] = result.summary();
    run.state["completed_at"] = store_->now_text();
    run.quiet = false;
    const char* phase = result.errors() == 0 ? "completed" : "completed-with-errors";
    // The save renders the records' texts from the run's own list: the records go back there meanwhile.
    std::swap(run.records, result.records);
    run.save_phase(phase);
    std::swap(run.records, result.records);
    report_cache_->fold_journal();

    report("completed", result.message(), 100);
    return result;
}

}  // namespace mcd::core
