#include "gui/run_gui.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QString>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "core/setup/config.h"
#include "core/support/logging.h"
#include "gui/dialogs/qt_dialogs.h"
#include "gui/main_window.h"
#include "gui/main_window_crash.h"
#include "gui/main_window_signals.h"
#include "gui/state/worker.h"
#include "gui/style/styles.h"
#include "gui/text.h"

namespace mcd::gui {

namespace {

// The name of the packaged desktop entry, so the desktop groups the window under it.
constexpr const char* DESKTOP_FILE_NAME = "de.tidewright_software.MerliconDesk";

}  // namespace

int run_gui() {
    support::log_info("run_gui aufgerufen");
    // The command line is ours; the toolkit only gets the program name.
    static char program_name[] = "merlicon-desk";
    static char* argv[] = {program_name, nullptr};
    int argc = 1;
    GuiApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DESKTOP_FILE_NAME));
    install_german_translation(app);
    install_styles(app);

    QtDialogs dialogs;
    bool worker_ended = true;
    {
        // Installed before the window exists: a signal that comes during the start waits in the pipe and
        // closes the window as soon as the event loop runs.
        TerminationSignals signals_;
        MainWindowOptions options;
        options.dialogs = &dialogs;
        options.offer_key_at_start = true;
        MainWindow window(std::move(options));
        dialogs.set_main_window(&window);
        QObject::connect(
            &signals_, &TerminationSignals::requested, &window,
            guarded(
                [&window] {
                    support::log_info("Beendigungssignal empfangen; das Fenster wird geschlossen.");
                    window.close_window();
                },
                "der Signalbehandlung"));
        window.show();
        QApplication::exec();
        window.close_window();  // the loop can also end without a close (a crash without window)
        worker_ended = window.worker_ended();
        if (!worker_ended) {
            support::log_info("run_gui beendet");
            // The job did not stop in time: destructors would join it. Logs are flushed, the lock goes
            // with the process.
            end_process_now(0);
        }
    }
    support::log_info("run_gui beendet");
    return 0;
}

namespace {

bool display_available() {
#if defined(_WIN32) || defined(__APPLE__)
    return true;
#else
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && *platform != '\0') {
        return std::string(platform) != "offscreen" && std::string(platform) != "minimal";
    }
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
#endif
}

}  // namespace

void show_start_failure(const std::string& text) {
    std::cerr << text << "\n";
    if (!display_available()) {
        return;
    }
    // The window's application object is gone by now; the box needs one of its own.
    std::unique_ptr<QApplication> own_app;
    if (QCoreApplication::instance() == nullptr) {
        static char program_name[] = "merlicon-desk";
        static char* argv[] = {program_name, nullptr};
        static int argc = 1;
        own_app = std::make_unique<QApplication>(argc, argv);
    }
    QMessageBox::critical(nullptr, qs(core::APP_NAME), QString::fromStdString(text));
}

}  // namespace mcd::gui
