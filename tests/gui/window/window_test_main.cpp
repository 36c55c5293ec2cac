// Window tests: one application object of the window's own kind for the whole run, offscreen, with the
// data folder and the logs in a temporary folder and no API key from the caller's environment.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/setup/config.h"
#include "core/support/logging.h"
#include "gui/dialogs/qt_dialogs.h"
#include "gui/main_window_crash.h"
#include "gui/style/styles.h"
#include "support/test_support.h"
#include "window/window_fixture.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("MCD_QA_WINDOWED", "1", 1);
    mcd::testing::TempDir data;
    setenv("MCD_DATA_DIR", data.path().c_str(), 1);
    for (const auto name : mcd::core::API_KEY_NAMES) {
        unsetenv(std::string(name).c_str());
    }
    mcd::support::configure_logging(mcd::core::logs_dir());
    int qt_argc = 1;
    mcd::gui::GuiApplication app(qt_argc, argv);
    mcd::gui::install_german_translation(app);
    mcd::gui::install_styles(app);
    const int status = RUN_ALL_TESTS();
    mcd::support::shutdown_logging();
    return status;
}
