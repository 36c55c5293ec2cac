#pragma once

#include <optional>
#include <string>

#include "core/support/time_text.h"

namespace mcd::gui {

struct AppState;
class RequestPlan;

// Whole seconds as "1h 2m 5s", "2m 5s" or "5s"; fractions are cut off and negative values count as 0.
std::string format_duration(double seconds);

// Recomputes `progress_eta` and `progress_end_time`. Idle (no start) or percent <= 0: both "wird
// ermittelt"; 100 or more: "0 s" and the current local time; else the remaining time and the expected
// local end "%H:%M:%S". A paced run (`plan`) takes its remaining time from the requests still to send and
// the pacing interval ("wird ermittelt" until its forecast is known); a job without a plan assumes that the
// percent grows linearly with time.
void set_progress_timing(AppState& state, int percent, std::optional<support::TimePoint> start,
                         support::TimePoint now, const RequestPlan* plan = nullptr);

// The completed state: "0 s" and the local time of `now`.
void set_progress_completed(AppState& state, support::TimePoint now);

}  // namespace mcd::gui
