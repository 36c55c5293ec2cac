#include "core/service/service_calls.h"

#include <nlohmann/json.hpp>

#include "core/run_guards/service_outage.h"
#include "core/service/vt_client.h"

namespace mcd::core {

RetryDecision decide_retry(const VirusTotalError& error, bool last_attempt) {
    using Action = RetryDecision::Action;
    if (last_attempt) {
        return {};
    }
    if (const auto* quota = dynamic_cast<const VirusTotalQuotaExceeded*>(&error)) {
        if (quota->is_daily_limit()) {
            return {};
        }
        return {Action::quota_pause,
                quota->retry_after_seconds > 0 ? quota->retry_after_seconds : DEFAULT_QUOTA_PAUSE_SECONDS};
    }
    if (error.status_code && *error.status_code < 500) {
        return {};
    }
    return {Action::error_pause, SERVER_ERROR_PAUSE_SECONDS};
}

ServiceCalls::ServiceCalls(VirusTotalClient& client, support::Clock& clock, const ProgressCallback& progress,
                           ServiceCallTexts texts)
    : client_(client), clock_(clock), progress_(progress), texts_(std::move(texts)) {}

void ServiceCalls::throw_cancelled() const {
    throw VirusTotalCancelled(texts_.cancelled);
}

void ServiceCalls::check_cancel(const std::stop_token& cancel) const {
    if (cancel.stop_requested()) {
        throw_cancelled();
    }
}

void ServiceCalls::pause(long long seconds, const std::stop_token& cancel) const {
    for (long long second = 0; second < seconds; ++second) {
        check_cancel(cancel);
        clock_.sleep_for(1.0);
    }
    check_cancel(cancel);
}

void ServiceCalls::with_retries(const std::function<void()>& attempt, const std::stop_token& cancel) const {
    for (int tried = 0;; ++tried) {
        check_cancel(cancel);
        RetryDecision decision;
        std::string message;
        try {
            attempt();
            return;
        } catch (const VirusTotalError& error) {
            check_cancel(cancel);
            decision = decide_retry(error, tried >= SERVICE_CALL_RETRIES);
            if (decision.action == RetryDecision::Action::raise) {
                throw;
            }
            const bool quota = decision.action == RetryDecision::Action::quota_pause;
            if (!quota) {
                decision.seconds = dev_retry_pause_seconds().value_or(decision.seconds);
            }
            message = (quota ? texts_.quota_pause : texts_.error_pause)(decision.seconds, error);
            if (progress_) {
                progress_(quota ? "quota" : "retry", message, 0);
            }
        }
        pause(decision.seconds, cancel);
    }
}

std::optional<FileReport> ServiceCalls::query(const std::string& sha256,
                                              const std::stop_token& cancel) const {
    try {
        return call([&] { return client_.get_file_report(sha256, cancel); }, cancel);
    } catch (const VirusTotalNotFound&) {
        check_cancel(cancel);
        return std::nullopt;
    }
}

std::string ServiceCalls::upload(const std::filesystem::path& path, const std::stop_token& cancel) const {
    return call([&] { return client_.upload_file(path, cancel); }, cancel);
}

FileReport ServiceCalls::refreshed_report(const std::string& analysis_id, const std::string& sha256,
                                          double wait_timeout_seconds, const std::stop_token& cancel) const {
    with_retries([&] { client_.wait_for_analysis(analysis_id, wait_timeout_seconds, cancel); }, cancel);
    return call([&] { return client_.get_file_report(sha256, cancel); }, cancel);
}

}  // namespace mcd::core
