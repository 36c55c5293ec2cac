#pragma once

#include <functional>

#include "core/budget/request_forecast.h"
#include "core/service/progress.h"

namespace mcd::gui {

// The forecast a run announces before its first request, as one progress line of `stage` at `percent`
// (the run's own percentage at that point): the status line and the activity log show it.
std::function<void(const core::RequestForecast&)> forecast_progress(core::ProgressCallback progress,
                                                                    const char* stage, int percent);

}  // namespace mcd::gui
