#pragma once

#include <optional>
#include <string>

#include "gui/state/pump_host.h"

class QWidget;

namespace mcd::gui {

// What the commands may ask of the window besides the state: the shown view, redraws, the run controls
// of menus and views, and the widget their dialogs sit on. The window implements it.
class Navigation {
  public:
    virtual ~Navigation() = default;
    // The parent of the commands' dialogs and boxes.
    virtual QWidget* dialog_parent() = 0;
    // Shows the view with that key; unknown keys are ignored.
    virtual void switch_view(const std::string& key) = 0;
    // Redraws the shown view and the window's own status texts.
    virtual void refresh_views() = 0;
    // Redraws the folder or the website view, and only when it is the shown view.
    virtual void refresh_record_view(RecordView which) = 0;
    // The folder run controls (menu entries and the folder view's buttons); `run_kind` also sets the kind.
    virtual void set_folder_running(bool running,
                                    const std::optional<std::string>& run_kind = std::nullopt) = 0;
    // What the folder view's start button starts (FOLDER_RUN_KIND or WINDOWS_RUN_KIND), and its title.
    virtual void set_folder_run_kind(const std::string& run_kind) = 0;
    virtual void set_website_running(bool running) = 0;
    // The address the website view shows in its field.
    virtual void show_site_url(const std::string& url) = 0;
    // Puts the check marks of the two upload entries of "Extras" in line with the settings.
    virtual void sync_upload_menu_checks() = 0;
};

}  // namespace mcd::gui
