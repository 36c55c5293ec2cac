#include "gui/state/progress_timing.h"

#include <chrono>
#include <cmath>

#include "gui/state/app_state.h"
#include "gui/state/request_plan.h"

namespace mcd::gui {

std::string format_duration(double seconds) {
    // Cut to whole seconds; NaN and negative values count as 0.
    const long long total = (seconds > 0 && std::isfinite(seconds)) ? static_cast<long long>(seconds) : 0;
    const long long rest = total % 60;
    const long long minutes_total = total / 60;
    const long long hours = minutes_total / 60;
    const long long minutes = minutes_total % 60;
    if (hours != 0) {
        return std::to_string(hours) + "h " + std::to_string(minutes) + "m " + std::to_string(rest) + "s";
    }
    if (minutes != 0) {
        return std::to_string(minutes) + "m " + std::to_string(rest) + "s";
    }
    return std::to_string(rest) + "s";
}

void set_progress_completed(AppState& state, support::TimePoint now) {
    state.progress_eta = "0 s";
    state.progress_end_time = support::format_local(now, "%H:%M:%S");
}

void set_progress_timing(AppState& state, int percent, std::optional<support::TimePoint> start,
                         support::TimePoint now, const RequestPlan* plan) {
    if (!start || percent <= 0) {
        state.progress_eta = TIMING_UNKNOWN;
        state.progress_end_time = TIMING_UNKNOWN;
        return;
    }
    if (percent >= 100) {
        set_progress_completed(state, now);
        return;
    }
    double remaining = 0;
    if (plan != nullptr) {
        const std::optional<double> paced = plan->remaining_seconds();
        if (!paced) {
            state.progress_eta = TIMING_UNKNOWN;
            state.progress_end_time = TIMING_UNKNOWN;
            return;
        }
        remaining = *paced;
    } else {
        const double elapsed = std::chrono::duration<double>(now - *start).count();
        const double total = elapsed * 100.0 / percent;
        remaining = std::max(total - elapsed, 0.0);
    }
    state.progress_eta = format_duration(remaining);
    const auto whole = std::chrono::seconds(static_cast<long long>(remaining));
    state.progress_end_time = support::format_local(
        now + std::chrono::duration_cast<support::TimePoint::duration>(whole), "%H:%M:%S");
}

}  // namespace mcd::gui
