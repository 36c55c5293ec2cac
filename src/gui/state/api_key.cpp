#include "gui/state/api_key.h"

#include <utility>

#include "core/setup/config.h"
#include "gui/state/app_state.h"
#include "gui/state/work_controller.h"

namespace mcd::gui {

std::shared_ptr<core::VirusTotalClient> load_api_key(AppState& state, WorkController& work,
                                                     core::VirusTotalClientOptions options) {
    const auto found = core::find_api_key();
    if (!found) {
        state.api_status = API_STATUS_MISSING;
        state.api_key_source.clear();
        return nullptr;
    }
    state.api_key_source = found->source;
    if (!core::api_key_looks_valid(found->value)) {
        state.api_status = API_STATUS_MALFORMED;
        return nullptr;
    }
    state.api_status = API_STATUS_FOUND;
    options.min_interval_seconds = WINDOW_MIN_INTERVAL_SECONDS;
    options.progress = work.api_progress_callback();
    return std::make_shared<core::VirusTotalClient>(found->value, std::move(options));
}

}  // namespace mcd::gui
