#include "screenshot/window_shots.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/setup/config.h"
#include "gui/commands/info_commands.h"
#include "gui/dialogs/qt_dialogs.h"
#include "gui/dialogs/settings_dialogs.h"
#include "gui/main_window.h"
#include "screenshot/scan_shots.h"

namespace mcd::gui::testing {

namespace fs = std::filesystem;

namespace {

void settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

void write_png(const QImage& image, const fs::path& file) {
    const bool ok = image.save(QString::fromStdString(file.string()), "PNG");
    std::printf("%s %s\n", ok ? "geschrieben:" : "FEHLER beim Schreiben:", file.string().c_str());
}

// The window with `overlay` (a menu or dialog, a window of its own) drawn where it sits over it.
void save_with(QWidget& window, QWidget* overlay, const fs::path& file) {
    settle();
    QImage image = window.grab().toImage();
    if (overlay != nullptr) {
        QPainter painter(&image);
        const QPoint at = overlay->mapToGlobal(QPoint(0, 0)) - window.mapToGlobal(QPoint(0, 0));
        painter.fillRect(QRect(at + QPoint(4, 4), overlay->size()), QColor(0, 0, 0, 60));  // a shadow
        painter.drawPixmap(at, overlay->grab());
    }
    write_png(image, file);
}

void centre_over(QWidget& dialog, const QWidget& window) {
    const QSize size = dialog.size();
    dialog.move(window.mapToGlobal(
        QPoint((window.width() - size.width()) / 2, (window.height() - size.height()) / 3)));
}

}  // namespace

void render_window_shots(const fs::path& out) {
    // The window reads and writes its small files in a folder of its own, never in the real data folder.
    const fs::path data = fs::temp_directory_path() / "mcd-screenshot-data";
    fs::create_directories(data);
    setenv("MCD_DATA_DIR", data.c_str(), 1);
    for (const auto name : core::API_KEY_NAMES) {
        unsetenv(std::string(name).c_str());
    }
    // A key of valid form (never sent anywhere) shows the status of a found key.
    setenv("VT_API_KEY", std::string(64, 'f').c_str(), 1);
    // A little content in the website cache, so the dialogs show real figures.
    const fs::path cache = data / "website-cache";
    fs::create_directories(cache);
    std::ofstream(cache / "3f2a9c0d1e7b4a55-setup-2.4.1.exe") << std::string(3 * 1024 * 1024, 'x');
    std::ofstream(cache / "8b01c6d2e9f34a10-portable.exe") << std::string(1536 * 1024, 'y');

    QtDialogs dialogs;
    MainWindowOptions options;
    options.dialogs = &dialogs;
    MainWindow window(std::move(options));
    dialogs.set_main_window(&window);
    window.show();
    settle();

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
    window.add_activity("Ordnerlauf gestartet: /home/autor/projekte");
    window.refresh_views();
    window.add_activity(state.run_status);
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
    window.close_window();
    std::error_code ec;
    fs::remove_all(data, ec);
}

}  // namespace mcd::gui::testing
