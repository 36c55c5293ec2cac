// The window as it starts (each view without data), its "Extras" menu and the dialogs of "Extras" and
// "Hilfe".
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <fstream>
#include <string>

#include "gui/dialogs/api_key_dialog.h"
#include "gui/dialogs/author_dialog.h"
#include "gui/dialogs/release_gate_dialog.h"
#include "gui/dialogs/settings_dialogs.h"
#include "screenshot/shot_list.h"

namespace mcd::gui::testing {

namespace fs = std::filesystem;

namespace {

void trigger(MainWindow& window, const char* action) {
    QAction* found = window.findChild<QAction*>(QString::fromLatin1(action));
    if (found == nullptr) {
        throw ShotFailure(std::string("Menüeintrag fehlt: ") + action);
    }
    found->trigger();
    settle();
}

}  // namespace

void shoot_start_views(ShotSession& session) {
    MainWindow& window = session.window();
    for (const std::string& key : MainWindow::view_keys()) {
        window.switch_view(key);
        session.save("window-" + key);
    }
}

void shoot_menus_and_dialogs(ShotSession& session) {
    MainWindow& window = session.window();
    // A little content in the website cache, so that its dialog shows real figures.
    const fs::path cache = session.data() / "daten" / "website-cache";
    fs::create_directories(cache);
    std::ofstream(cache / "3f2a9c0d1e7b4a55-setup-2.4.1.exe") << std::string(3 * 1024 * 1024, 'x');
    std::ofstream(cache / "8b01c6d2e9f34a10-portable.exe") << std::string(1536 * 1024, 'y');

    // The "Extras" menu open below its title.
    QMenu* extras = window.findChild<QMenu*>(QStringLiteral("menuExtras"));
    const QRect title = window.menuBar()->actionGeometry(extras->menuAction());
    extras->popup(window.menuBar()->mapToGlobal(title.bottomLeft()));
    session.save("window-menu-extras", extras);
    extras->hide();

    trigger(window, "actionCacheSettings");
    auto* cache_dialog = window.findChild<CacheSettingsDialog*>();
    session.save_dialog("dialog-cache", cache_dialog);
    cache_dialog->close();

    trigger(window, "actionApiKey");
    auto* key_dialog = window.findChild<ApiKeyDialog*>();
    session.save_dialog("dialog-api-key", key_dialog);
    // Its test: one request for the key's quota, answered with the service's figures.
    key_dialog->findChild<QPushButton*>(QStringLiteral("apiKeyTestButton"))->click();
    session.wait_for([&] { return key_dialog->check_label()->text().contains(QStringLiteral("Lokaler")); },
                     "Test des API-Schlüssels");
    session.save_dialog("dialog-api-key-tested", key_dialog);
    key_dialog->close();
    settle();

    trigger(window, "actionReleaseRules");
    auto* release_dialog = window.findChild<ReleaseGateDialog*>();
    release_dialog->rules_field()->setText(QStringLiteral("major,engines:3"));
    session.save_dialog("dialog-release-rules", release_dialog);
    release_dialog->close();
    settle();

    trigger(window, "actionAuthorSettings");
    auto* author_dialog = window.findChild<AuthorDialog*>();
    session.save_dialog("dialog-author", author_dialog);
    author_dialog->close();
    settle();

    const std::pair<const char*, const char*> text_dialogs[] = {{"actionAbout", "dialog-about"},
                                                                {"actionHelp", "dialog-help"},
                                                                {"actionShortcuts", "dialog-shortcuts"},
                                                                {"actionPrivacy", "dialog-privacy"},
                                                                {"actionEnvironment", "dialog-environment"}};
    for (const auto& [action, name] : text_dialogs) {
        trigger(window, action);
        QWidget* dialog = session.open_dialog();
        session.save_dialog(name, dialog);
        dialog->close();
        settle();
    }
}

}  // namespace mcd::gui::testing
