#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/setup/settings.h"
#include "gui/commands/navigation.h"
#include "gui/state/app_state.h"

class QWidget;

namespace mcd::core {
class ReportTracker;
class VirusTotalClient;
}  // namespace mcd::core

namespace mcd::gui {

class Dialogs;
class WorkController;

// What every command works with; the window builds one and hands it to each command group. The client
// is reached through the window's handle, since the key may be found (or not) after the commands exist.
class CommandContext {
  public:
    CommandContext(AppState& state, Dialogs& dialogs, core::AppSettings& settings,
                   const core::SettingsStore& settings_store, WorkController& work,
                   const std::shared_ptr<core::VirusTotalClient>& client, Navigation& navigation);

    AppState& state;
    Dialogs& dialogs;
    core::AppSettings& settings;
    const core::SettingsStore& settings_store;
    WorkController& work;
    Navigation& navigation;
    // The followed reports of the data folder (report-tracking.json), on the window's clock; every answer
    // of the window's client goes into it.
    std::shared_ptr<core::ReportTracker> tracker;

    core::VirusTotalClient* client() const { return client_.get(); }
    // The client, or null after telling the user that no key was found.
    core::VirusTotalClient* require_client() const;
    // The same for starting a job: also null while another job runs (the start is then dropped quietly).
    core::VirusTotalClient* idle_client() const;
    QWidget* parent() const { return navigation.dialog_parent(); }
    // Adds the line to the activity log and shows it in the status bar.
    void add_activity(const std::string& message) const;

    // Where a file or folder dialog opens: the folder of the user's last choice in one, while it exists,
    // else the home folder (never the program's own folder, the process's working folder).
    std::filesystem::path dialog_start() const;
    // Makes `folder` the place where the next dialog opens; `save` writes the settings at once (a failed
    // write is an activity line). Without `save` the caller saves them with its own change.
    void remember_dialog_folder(const std::filesystem::path& folder, bool save) const;

  private:
    const std::shared_ptr<core::VirusTotalClient>& client_;
};

}  // namespace mcd::gui
