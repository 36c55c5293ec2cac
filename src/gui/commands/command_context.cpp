#include "gui/commands/command_context.h"

#include "core/setup/config.h"
#include "gui/dialogs/dialogs.h"
#include "gui/state/api_key.h"
#include "gui/state/work_controller.h"

namespace mcd::gui {

CommandContext::CommandContext(AppState& state_, Dialogs& dialogs_, core::AppSettings& settings_,
                               const core::SettingsStore& settings_store_, WorkController& work_,
                               const std::shared_ptr<core::VirusTotalClient>& client, Navigation& navigation_)
    : state(state_),
      dialogs(dialogs_),
      settings(settings_),
      settings_store(settings_store_),
      work(work_),
      navigation(navigation_),
      client_(client) {}

core::VirusTotalClient* CommandContext::require_client() const {
    core::VirusTotalClient* found = client_.get();
    if (found == nullptr) {
        dialogs.error(std::string(core::APP_NAME), client_missing_message(state), parent());
    }
    return found;
}

core::VirusTotalClient* CommandContext::idle_client() const {
    core::VirusTotalClient* found = require_client();
    return found != nullptr && !work.busy() ? found : nullptr;
}

void CommandContext::add_activity(const std::string& message) const {
    work.add_activity(message);
}

}  // namespace mcd::gui
