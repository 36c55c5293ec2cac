#include "gui/commands/run_forecast.h"

#include <utility>

namespace mcd::gui {

std::function<void(const core::RequestForecast&)> forecast_progress(core::ProgressCallback progress,
                                                                    const char* stage, int percent) {
    return [progress = std::move(progress), stage, percent](const core::RequestForecast& forecast) {
        if (progress) {
            progress(stage, core::forecast_headline(forecast), percent);
        }
    };
}

}  // namespace mcd::gui
