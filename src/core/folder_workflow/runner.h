#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/budget/request_forecast.h"
#include "core/folder_workflow/refresh.h"
#include "core/folder_workflow/run_records.h"
#include "core/folder_workflow/run_store.h"
#include "core/run_guards/progress_floor.h"
#include "core/service/progress.h"
#include "core/service/service_calls.h"
#include "core/support/clock.h"

namespace mcd::core {

class VirusTotalClient;
class VirusTotalReportCache;

// (stage, German message, percent 0..100; pauses carry 0). Stages: scan, hash, query, resume, upload,
// analysis, quota, retry, completed.
using FolderProgress = ProgressCallback;

struct FolderRunnerOptions {
    std::shared_ptr<FolderRunStore> store;                // null: a store with its defaults
    FolderProgress progress;                              // empty: nothing is reported
    FolderRecordCallback on_record;                       // empty: nothing is handed out
    std::shared_ptr<VirusTotalReportCache> report_cache;  // null: the cache at its default place
    support::Clock* clock = nullptr;                      // pauses and times; null: the real clock
    UniformRandom random;                                 // refresh sampling; empty: the process generator
    // Called once before the run's first request with what the run will probably send.
    std::function<void(const RequestForecast&)> on_forecast;
    // Called once the previous run of the folder is in the history and the history is pruned (before the
    // walk), with the folder as the run names it: from then on the history stays as it is for this run.
    std::function<void(const std::filesystem::path& root)> on_history_settled;
};

// What a folder run would do, worked out without any request and without writing a file.
struct FolderRunPlan {
    std::filesystem::path root;
    RequestForecast forecast;
    std::size_t files_found = 0;
    std::size_t unique_files = 0;
    std::vector<std::string> scan_errors;
    bool resumes = false;  // an unfinished run of the folder would be continued
};

// Checks every executable below a root folder (or a given list) against VirusTotal: merges duplicates
// by SHA-256, reuses saved and cached answers, asks only for new or due hashes, uploads unknown files
// when allowed (not mere backup copies), waits for its uploads' analyses and saves the run's state after
// every step, so a stopped run continues where it stopped. One thread at a time.
class FolderRunner {
  public:
    // The client is the caller's and must outlive the runner; store and cache are shared with it.
    explicit FolderRunner(VirusTotalClient& client, FolderRunnerOptions options = {});
    ~FolderRunner();
    FolderRunner(const FolderRunner&) = delete;
    FolderRunner& operator=(const FolderRunner&) = delete;

    // Throws VirusTotalError when cancelled ("Ordnerlauf wurde abgebrochen."), when the quota stops the
    // run (the state is saved with phase "quota"), VirusTotalOutage when the service stays unreachable
    // for several files in a row, or when an error ends it; the state stays unfinished and resumable.
    FolderRunResult run(const std::filesystem::path& root, bool allow_upload = false,
                        std::stop_token cancel = {}, double wait_timeout_seconds = 1800, bool resume = true,
                        std::optional<std::vector<std::filesystem::path>> paths = std::nullopt);

    // The run's walk, hashing, saved and cached answers and refresh choice as run() makes them, but no
    // request and no file written: the requests the run would need. Throws as run() does for a
    // cancellation and for errors of the walk.
    FolderRunPlan plan(const std::filesystem::path& root, bool allow_upload = false,
                       std::stop_token cancel = {}, double wait_timeout_seconds = 1800, bool resume = true,
                       std::optional<std::vector<std::filesystem::path>> paths = std::nullopt);

  private:
    struct Run;

    RequestForecast forecast(const Run& run) const;

    void scan_phase(Run& run, std::optional<std::vector<std::filesystem::path>> given_paths);
    std::vector<std::filesystem::path> discover(Run& run);
    void hash_phase(Run& run);
    void merge_cached_answers(Run& run);
    void query_phase(Run& run);
    // Asks for one record's report and uploads it when allowed.
    void query_record(Run& run, FolderFileResult& record, std::size_t position, const QueryStep& step,
                      int percent);
    void analysis_phase(Run& run);
    FolderRunResult finish(Run& run);
    // One request step of a record: the quota ends the run once its phase is saved; any other service
    // error becomes the record's error (a cancellation is raised again, never recorded). False after an
    // error.
    bool request(Run& run, FolderFileResult& record, const std::function<void()>& step) const;
    void hand_out(const FolderFileResult& record) const;
    void report(const std::string& stage, const std::string& message, int percent) const;

    VirusTotalClient& client_;
    std::shared_ptr<ProgressFloor> progress_floor_ = std::make_shared<ProgressFloor>();
    FolderProgress progress_;  // never backwards within one run
    FolderRecordCallback on_record_;
    std::function<void(const RequestForecast&)> on_forecast_;
    std::function<void(const std::filesystem::path&)> on_history_settled_;
    support::Clock* clock_;
    UniformRandom random_;
    std::shared_ptr<FolderRunStore> store_;
    std::shared_ptr<VirusTotalReportCache> report_cache_;
    ServiceCalls calls_;
};

}  // namespace mcd::core
