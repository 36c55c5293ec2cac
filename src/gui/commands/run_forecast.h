#pragma once

#include <functional>
#include <memory>

#include "core/budget/request_forecast.h"
#include "core/service/progress.h"
#include "gui/state/request_plan.h"

namespace mcd::gui {

// The forecast a run announces before its first request, as one progress line of `stage` at `percent`
// (the run's own percentage at that point): the status line and the activity log show it. The requests it
// names go into `plan` (when given), from which the window tells the remaining time.
std::function<void(const core::RequestForecast&)> forecast_progress(core::ProgressCallback progress,
                                                                    const char* stage, int percent,
                                                                    std::shared_ptr<RequestPlan> plan = {});

}  // namespace mcd::gui
