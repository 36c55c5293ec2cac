#include "screenshot/window_shots.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <fstream>
#include <string>

#include "core/setup/config.h"
#include "gui/commands/info_commands.h"
#include "gui/dialogs/api_key_dialog.h"
#include "gui/dialogs/author_dialog.h"
#include "gui/dialogs/settings_dialogs.h"
#include "gui/main_window.h"
#include "screenshot/scan_shots.h"
#include "screenshot/shot_window.h"

namespace mcd::gui::testing {

namespace fs = std::filesystem;

void render_window_shots(const fs::path& out) {
    // The window reads and writes its small files in a folder of its own, never in the real data folder.
    ShotWindow shots("mcd-screenshot-data");
    MainWindow& window = shots.window();
    // A little content in the website cache, so the dialogs show real figures.
    const fs::path cache = shots.data() / "website-cache";
    fs::create_directories(cache);
    std::ofstream(cache / "3f2a9c0d1e7b4a55-setup-2.4.1.exe") << std::string(3 * 1024 * 1024, 'x');
    std::ofstream(cache / "8b01c6d2e9f34a10-portable.exe") << std::string(1536 * 1024, 'y');

    for (const std::string& key : MainWindow::view_keys()) {
        window.switch_view(key);
        save_with(window, nullptr, out / ("window-" + key + ".png"));
    }

    // A folder run in progress, as the pump shows it.
    window.switch_view("folder");
    AppState& state = window.state();
    state.run_status = "Ordnerlauf: 1.284 von 4.310 Dateien geprüft";
    state.progress = 30;
    window.set_run_controls(true, false);
    window.work().add_activity("Ordnerlauf gestartet: /home/autor/projekte");
    window.refresh_views();
    window.work().add_activity(state.run_status);
    save_with(window, nullptr, out / "window-running.png");
    window.set_run_controls(false, false);
    state.run_status = "Bereit";
    window.switch_view("assistant");

    // The "Extras" menu open below its title.
    QMenu* extras = window.findChild<QMenu*>(QStringLiteral("menuExtras"));
    QAction* extras_title = extras->menuAction();
    const QRect title = window.menuBar()->actionGeometry(extras_title);
    extras->popup(window.menuBar()->mapToGlobal(title.bottomLeft()));
    save_with(window, extras, out / "window-menu-extras.png");
    extras->hide();

    window.findChild<QAction*>(QStringLiteral("actionCacheSettings"))->trigger();
    auto* cache_dialog = window.findChild<CacheSettingsDialog*>();
    centre_over(*cache_dialog, window);
    save_with(window, cache_dialog, out / "dialog-cache.png");
    cache_dialog->close();

    // The key dialog and the sender dialog (the screenshot's window has a key of valid form).
    window.findChild<QAction*>(QStringLiteral("actionApiKey"))->trigger();
    auto* key_dialog = window.findChild<ApiKeyDialog*>();
    centre_over(*key_dialog, window);
    save_with(window, key_dialog, out / "dialog-api-key.png");
    key_dialog->close();
    settle();
    window.findChild<QAction*>(QStringLiteral("actionAuthorSettings"))->trigger();
    auto* author_dialog = window.findChild<AuthorDialog*>();
    centre_over(*author_dialog, window);
    save_with(window, author_dialog, out / "dialog-author.png");
    author_dialog->close();
    settle();

    const std::pair<const char*, const char*> text_dialogs[] = {
        {"actionAbout", "dialog-about.png"},
        {"actionHelp", "dialog-help.png"},
        {"actionPrivacy", "dialog-privacy.png"},
        {"actionEnvironment", "dialog-environment.png"}};
    for (const auto& [action, file] : text_dialogs) {
        window.findChild<QAction*>(QString::fromLatin1(action))->trigger();
        QDialog* dialog = nullptr;
        for (QDialog* candidate : window.findChildren<QDialog*>()) {
            if (candidate->isVisible()) {
                dialog = candidate;
            }
        }
        centre_over(*dialog, window);
        save_with(window, dialog, out / file);
        dialog->close();
        settle();
    }
    render_scan_shots(window, out);
}

}  // namespace mcd::gui::testing
