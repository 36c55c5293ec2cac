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

#include "core/folder_workflow/refresh.h"
#include "core/folder_workflow/run_records.h"
#include "core/folder_workflow/run_store.h"
#include "core/progress.h"
#include "core/support/clock.h"

namespace mcd::core {

class VirusTotalClient;
class VirusTotalReportCache;

// (stage, German message, percent 0..100; pauses carry 0). Stages: scan, hash, query, resume, upload,
// analysis, quota, retry, completed.
using FolderProgress = ProgressCallback;
// Receives its own copy of a record whenever the record reaches a decision.
using FolderRecordCallback = std::function<void(FolderFileResult record)>;

struct FolderRunnerOptions {
    FolderRunStore* store = nullptr;                // null: a store with its defaults
    FolderProgress progress;                        // empty: nothing is reported
    FolderRecordCallback on_record;                 // empty: nothing is handed out
    VirusTotalReportCache* report_cache = nullptr;  // null: the cache at its default place
    support::Clock* clock = nullptr;                // pauses and times; null: the real clock
    UniformRandom random;                           // refresh sampling; empty: the process generator
};

// Checks every executable below a root folder (or a given list) against VirusTotal: merges duplicates
// by SHA-256, reuses saved and cached answers, asks only for new or due hashes, uploads unknown files
// when allowed (not mere backup copies), waits for its uploads' analyses and saves the run's state after
// every step, so a stopped run continues where it stopped. One thread at a time.
class FolderRunner {
  public:
    explicit FolderRunner(VirusTotalClient& client, FolderRunnerOptions options = {});
    ~FolderRunner();
    FolderRunner(const FolderRunner&) = delete;
    FolderRunner& operator=(const FolderRunner&) = delete;

    // Throws VirusTotalError when cancelled ("Ordnerlauf wurde abgebrochen."), when the quota stops the
    // run (the state is saved with phase "quota"), or when an error ends it; the state stays unfinished.
    FolderRunResult run(const std::filesystem::path& root, bool allow_upload = false,
                        std::stop_token cancel = {}, double wait_timeout_seconds = 1800, bool resume = true,
                        std::optional<std::vector<std::filesystem::path>> paths = std::nullopt);

    // One client operation with the pause-and-retry rules: short quota pauses and server or network
    // errors are waited out and tried again up to `retries` times; a cancellation ends the call.
    template <typename Action>
    auto _api_call(Action&& action, const std::stop_token& cancel, int retries = 3) -> decltype(action());

    // Pauses in steps of one second, checking the cancellation before each step.
    void _wait_after_quota(long long seconds, const std::stop_token& cancel);

    void _check_cancel(const std::stop_token& cancel) const;

  private:
    struct Run;

    // Runs `attempt` until it succeeds, pausing between tries as _api_call describes.
    void _with_retries(const std::function<void()>& attempt, const std::stop_token& cancel, int retries);
    void _report(const std::string& stage, const std::string& message, int percent) const;

    VirusTotalClient& client_;
    std::unique_ptr<FolderRunStore> own_store_;
    std::unique_ptr<VirusTotalReportCache> own_cache_;
    FolderRunStore* store_;
    VirusTotalReportCache* report_cache_;
    FolderProgress progress_;
    FolderRecordCallback on_record_;
    support::Clock* clock_;
    UniformRandom random_;
};

template <typename Action>
auto FolderRunner::_api_call(Action&& action, const std::stop_token& cancel, int retries)
    -> decltype(action()) {
    std::optional<decltype(action())> result;
    _with_retries([&] { result.emplace(action()); }, cancel, retries);
    return std::move(*result);
}

}  // namespace mcd::core
