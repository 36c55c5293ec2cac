#include "core/budget/daily_budget.h"

#include <chrono>

#include "core/budget/request_forecast.h"

namespace mcd::core {

std::string daily_budget_text(long long counted_today, int daily_limit) {
    return "Heute: " + german_count(counted_today) + " von " + german_count(daily_limit) + " Anfragen";
}

support::TimePoint next_daily_reset(support::TimePoint now) {
    return now + std::chrono::seconds(support::seconds_until_utc_midnight(now));
}

std::string next_reset_text(support::TimePoint now) {
    const support::TimePoint reset = next_daily_reset(now);
    std::string text = "Neuer Tag ab " + support::format_local(reset, "%H:%M") + " Uhr";
    if (support::format_local(reset, "%Y-%m-%d") != support::format_local(now, "%Y-%m-%d")) {
        text += " (" + support::format_local(reset, "%d.%m.") + ")";
    }
    return text;
}

}  // namespace mcd::core
