/*
 * Checks the decision taken after a failed call: give up, wait out a quota pause, or wait after a
 * server or network error. Each row builds an error, passes it to decide_retry together with the
 * last-attempt flag, and compares the action and the pause.
 */
#include "core/service/service_calls.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace mcd::core {
namespace {

using Action = RetryDecision::Action;

TEST(DecideRetry, PausesOnlyForShortQuotaPausesAndServerOrNetworkErrors) {
    struct Case {
        const char* name;
        // Built through a base pointer so that the error keeps its subclass, which separates quota
        // and not-found errors from plain ones.
        std::function<std::unique_ptr<VirusTotalError>()> error;
        bool last_attempt;
        Action action;
        long long seconds;
    };
    const auto quota = [](long long retry_after) {
        return [retry_after] {
            return std::make_unique<VirusTotalQuotaExceeded>("Kontingent", 429, retry_after);
        };
    };
    const auto status = [](std::optional<int> code) {
        return [code] { return std::make_unique<VirusTotalError>("Fehler", code); };
    };
    // A pause of 30 seconds is waited out, one of 3600 is not; 0 means no usable Retry-After and
    // selects the default pause.
    const Case cases[] = {
        {"daily limit", quota(3600), false, Action::raise, 0},
        {"short quota pause", quota(30), false, Action::quota_pause, 30},
        {"quota pause without Retry-After", quota(0), false, Action::quota_pause,
         DEFAULT_QUOTA_PAUSE_SECONDS},
        {"quota on the last attempt", quota(30), true, Action::raise, 0},
        {"server error", status(503), false, Action::error_pause, SERVER_ERROR_PAUSE_SECONDS},
        {"network error", status(std::nullopt), false, Action::error_pause, SERVER_ERROR_PAUSE_SECONDS},
        {"server error on the last attempt", status(503), true, Action::raise, 0},
        {"client error", status(400), false, Action::raise, 0},
        {"not found", [] { return std::make_unique<VirusTotalNotFound>("Unbekannt", 404); }, false,
         Action::raise, 0},
    };
    for (const Case& c : cases) {
        const RetryDecision decision = decide_retry(*c.error(), c.last_attempt);
        EXPECT_EQ(decision.action, c.action) << c.name;
        // The seconds have no meaning when the error is raised.
        if (c.action != Action::raise) {
            EXPECT_EQ(decision.seconds, c.seconds) << c.name;
        }
    }
}

}  // namespace
}  // namespace mcd::core
