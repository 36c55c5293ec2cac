#include "gui/run_gui.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "core/config.h"

namespace mcd::gui {

int run_gui() {
    throw std::runtime_error("Das Programmfenster ist in diesem Build noch nicht enthalten.");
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
    // The command line is ours; the toolkit only gets the program name.
    static char program_name[] = "merlicon-desk";
    static char* argv[] = {program_name, nullptr};
    int argc = 1;
    QApplication app(argc, argv);
    QMessageBox::critical(nullptr,
                          QString::fromUtf8(core::APP_NAME.data(), static_cast<int>(core::APP_NAME.size())),
                          QString::fromStdString(text));
}

}  // namespace mcd::gui
