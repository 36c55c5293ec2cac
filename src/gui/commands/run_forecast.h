#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/budget/request_forecast.h"
#include "core/service/progress.h"
#include "core/service/vt_client.h"
#include "core/support/clock.h"
#include "gui/state/request_plan.h"

namespace mcd::gui {

// The forecast a run announces before its first request, as one progress line of `stage` at `percent`
// (the run's own percentage at that point): the status line and the activity log show it. The requests it
// names go into `plan` (when given), from which the window tells the remaining time.
std::function<void(const core::RequestForecast&)> forecast_progress(core::ProgressCallback progress,
                                                                    const char* stage, int percent,
                                                                    std::shared_ptr<RequestPlan> plan = {});

// Options for a client that only lends `client`'s pacing, limit and today's count to a plan: made with
// no key, it sends nothing.
core::VirusTotalClientOptions counting_client_options(const core::VirusTotalClient& client,
                                                      support::Clock& clock);

// The forecast's lines for a confirmation, then `basis` (when and from what it was worked out) in
// brackets.
std::string forecast_paragraph(const core::RequestForecast& forecast, const std::string& basis);

}  // namespace mcd::gui
