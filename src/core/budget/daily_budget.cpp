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
    return "neu ab " + support::format_local(next_daily_reset(now), "%H:%M");
}

}  // namespace mcd::core
