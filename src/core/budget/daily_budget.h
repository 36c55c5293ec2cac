#pragma once

#include <string>

#include "core/support/time_text.h"

namespace mcd::core {

// "Heute: 83 von 480 Anfragen" (the day's count against the program's own daily stop).
std::string daily_budget_text(long long counted_today, int daily_limit);

// The next 00:00 UTC, when the daily count starts again.
support::TimePoint next_daily_reset(support::TimePoint now);

// "neu ab 01:00": the next reset in local time (always within the next 24 hours), short enough for the
// status bar.
std::string next_reset_text(support::TimePoint now);

}  // namespace mcd::core
