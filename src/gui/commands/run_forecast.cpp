#include "gui/commands/run_forecast.h"

#include <utility>

namespace mcd::gui {

std::function<void(const core::RequestForecast&)> forecast_progress(core::ProgressCallback progress,
                                                                    const char* stage, int percent,
                                                                    std::shared_ptr<RequestPlan> plan) {
    return [progress = std::move(progress), stage, percent,
            plan = std::move(plan)](const core::RequestForecast& forecast) {
        if (plan) {
            const core::RequestRange total = forecast.total();
            plan->set_forecast(total.min, total.max);
        }
        if (progress) {
            progress(stage, core::forecast_headline(forecast), percent);
        }
    };
}

}  // namespace mcd::gui
