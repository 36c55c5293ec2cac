#include "gui/commands/command_context.h"

#include <system_error>

#include <fmt/format.h>

#include "core/setup/config.h"
#include "core/support/text.h"
#include "core/tracking/report_tracker.h"
#include "gui/dialogs/dialogs.h"
#include "gui/state/api_key.h"
#include "gui/state/work_controller.h"
#include "platform/environment.h"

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
      tracker(std::make_shared<core::ReportTracker>(std::filesystem::path(), &work_.clock())),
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

std::filesystem::path CommandContext::dialog_start() const {
    if (!settings.dialog_folder.empty()) {
        const std::filesystem::path folder = support::utf8_to_path(settings.dialog_folder);
        std::error_code error;
        if (std::filesystem::is_directory(folder, error)) {
            return folder;
        }
    }
    return platform::home_directory();
}

void CommandContext::remember_dialog_folder(const std::filesystem::path& folder, bool save) const {
    settings.dialog_folder = support::path_to_utf8(folder);
    if (!save) {
        return;
    }
    try {
        settings_store.save(settings);
    } catch (const std::exception& error) {
        add_activity(fmt::format("Ordner konnte nicht gemerkt werden: {}", error.what()));
    }
}

}  // namespace mcd::gui
