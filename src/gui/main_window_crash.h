#pragma once

#include <QApplication>

#include <exception>
#include <functional>
#include <string_view>
#include <utility>

namespace mcd::gui {

// Exceptions never cross the Qt event loop. Every slot, timer and callback of the window runs inside a
// boundary that catches what escapes and hands it to the crash handler: it logs the exception at CRITICAL
// with the call stack and lets the window show the crash box once and close.

// Where a caught exception goes. The main window installs itself; without a handler the exception is only
// logged and the application's event loop ends.
using CrashHandler = std::function<void(std::exception_ptr)>;
void set_crash_handler(CrashHandler handler);

// Logs the exception at CRITICAL with `where` and the current call stack, then calls the handler.
void report_ui_exception(std::exception_ptr error, std::string_view where);

// Wraps a slot, timer or callback (without arguments: Qt drops a signal's extra ones) so that an exception
// ends in report_ui_exception instead of unwinding through Qt.
template <typename Function>
auto guarded(Function function, std::string_view where = "Benutzeroberflächen-Callback") {
    return [function = std::move(function), where]() mutable {
        try {
            function();
        } catch (...) {
            report_ui_exception(std::current_exception(), where);
        }
    };
}

// The application object of the window: its notify() is the last boundary for exceptions thrown inside
// an event handler that no guarded slot caught.
class GuiApplication : public QApplication {
    Q_OBJECT

  public:
    GuiApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The crash box's text.
inline constexpr const char* CRASH_MESSAGE =
    "Ein unerwarteter Fehler ist aufgetreten.\nBitte Logs prüfen: .data/logs/crash.log";

}  // namespace mcd::gui
