#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "core/service/errors.h"
#include "core/service/models.h"
#include "core/service/progress.h"
#include "core/service/vt_report_cache.h"
#include "core/support/clock.h"

namespace mcd::core {

// The pause after a server or network error before a request is tried again: MCD_DEV_RETRY_PAUSE in a
// development build (tests and the demo shorten it), else nothing (the runner's own).
std::optional<long long> dev_retry_pause_seconds();

class VirusTotalClient;

// The pause after a server or network error before the call is tried again.
inline constexpr long long SERVER_ERROR_PAUSE_SECONDS = 60;
// How often a failed call is tried again.
inline constexpr int SERVICE_CALL_RETRIES = 3;
// The error of a record whose upload the service took without naming an analysis.
inline constexpr const char* NO_ANALYSIS_ID = "VirusTotal lieferte keine Analyse-ID.";

// What a runner does after a failed service call.
struct RetryDecision {
    enum class Action { raise, quota_pause, error_pause };
    Action action = Action::raise;
    long long seconds = 0;  // the pause, for the two pause actions
};

// The pause-and-retry rules: a daily limit, a client error (status below 500) and the last attempt raise;
// a shorter quota pause is waited out (65 s when the service names none); a server or network error
// pauses 60 s.
RetryDecision decide_retry(const VirusTotalError& error, bool last_attempt);

// The texts of one kind of run: its cancellation message and its "quota" and "retry" pause messages.
struct ServiceCallTexts {
    std::string cancelled;
    std::function<std::string(long long seconds, const VirusTotalError& error)> quota_pause;
    std::function<std::string(long long seconds, const VirusTotalError& error)> error_pause;
};

// The request steps folder and website runs share: each call goes through the pause-and-retry rules, and
// an error that arrives while the stop is requested becomes the run's cancellation error. The client,
// the clock and the progress callback belong to the runner and outlive this object.
class ServiceCalls {
  public:
    ServiceCalls(VirusTotalClient& client, support::Clock& clock, const ProgressCallback& progress,
                 ServiceCallTexts texts);

    [[noreturn]] void throw_cancelled() const;
    void check_cancel(const std::stop_token& cancel) const;
    // Pauses in steps of one second, checking the stop before each step and after the last.
    void pause(long long seconds, const std::stop_token& cancel) const;
    // Runs `attempt` until it succeeds or the rules raise.
    void with_retries(const std::function<void()>& attempt, const std::stop_token& cancel) const;

    template <typename Action>
    auto call(Action&& action, const std::stop_token& cancel) const -> decltype(action()) {
        std::optional<decltype(action())> result;
        with_retries([&] { result.emplace(action()); }, cancel);
        return std::move(*result);
    }

    // The file's current report; nothing when the service does not know the hash.
    std::optional<FileReport> query(const std::string& sha256, const std::stop_token& cancel) const;
    // Uploads the file; the analysis id, which may be empty.
    std::string upload(const std::filesystem::path& path, const std::stop_token& cancel) const;
    // Waits for the analysis, then fetches the refreshed report.
    FileReport refreshed_report(const std::string& analysis_id, const std::string& sha256,
                                double wait_timeout_seconds, const std::stop_token& cancel) const;

  private:
    VirusTotalClient& client_;
    support::Clock& clock_;
    const ProgressCallback& progress_;
    ServiceCallTexts texts_;
};

// A report answered for a record: its verdict, the report and the check time from the report cache.
template <typename Record>
void settle_with_report(Record& record, FileReport report, VirusTotalReportCache& cache) {
    record.status = verdict_of(report);
    record.report = std::move(report);
    record.last_checked_at = cache.put(*record.report, std::string(record.status.word()));
}

}  // namespace mcd::core
