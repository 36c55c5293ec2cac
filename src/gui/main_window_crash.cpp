#include "gui/main_window_crash.h"

#include <mutex>
#include <string>

#include "core/support/logging.h"

namespace mcd::gui {

namespace {

std::mutex handler_mutex;
CrashHandler& installed_handler() {
    static CrashHandler handler;
    return handler;
}

}  // namespace

void set_crash_handler(CrashHandler handler) {
    const std::lock_guard lock(handler_mutex);
    installed_handler() = std::move(handler);
}

void report_ui_exception(std::exception_ptr error, std::string_view where) {
    const std::string message = "Unbehandelte Exception in " + std::string(where);
    const std::string stack = support::current_call_stack();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        support::log_exception(support::LogLevel::critical, message, e, stack);
    } catch (...) {
        support::log(support::LogLevel::critical, message + "\nunbekannter Fehler\n" + stack);
    }
    CrashHandler handler;
    {
        const std::lock_guard lock(handler_mutex);
        handler = installed_handler();
    }
    if (handler) {
        try {
            handler(error);
        } catch (...) {
            // The crash path itself failed: nothing is left to show; end the loop.
            support::log(support::LogLevel::critical, "Fehlerbehandlung der Oberfläche fehlgeschlagen");
            QCoreApplication::exit(1);
        }
    } else if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::exit(1);
    }
}

GuiApplication::GuiApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuiApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        report_ui_exception(std::current_exception(), "einem Ereignis der Oberfläche");
        return false;
    }
}

}  // namespace mcd::gui
