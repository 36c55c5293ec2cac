#include "gui/state/activity.h"

#include <iterator>

#include "gui/state/app_state.h"

namespace mcd::gui {

bool add_activity(AppState& state, const std::string& message, support::TimePoint now) {
    std::string line = support::format_local(now, "%H:%M:%S") + "  " + message;
    auto& log = state.activity;
    if (!log.empty() && log.back() == line) {
        return false;
    }
    log.push_back(std::move(line));
    if (log.size() > ACTIVITY_LOG_LIMIT) {
        log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(ACTIVITY_LOG_TRIM));
    }
    return true;
}

}  // namespace mcd::gui
