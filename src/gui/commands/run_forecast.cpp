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

core::VirusTotalClientOptions counting_client_options(const core::VirusTotalClient& client,
                                                      support::Clock& clock) {
    core::VirusTotalClientOptions counting;
    counting.min_interval_seconds = client.min_interval();
    counting.quota_state_path = client.quota_state_path();
    counting.clock = &clock;
    return counting;
}

std::string forecast_paragraph(const core::RequestForecast& forecast, const std::string& basis) {
    std::string text;
    for (const std::string& line : core::forecast_lines(forecast)) {
        text += line;
        text += '\n';
    }
    text += '(';
    text += basis;
    text += ')';
    return text;
}

}  // namespace mcd::gui
