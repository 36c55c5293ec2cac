// Window tests: one application object of the window's own kind for the whole run, offscreen, with the
// data folder and the logs in a temporary folder and no API key from the caller's environment or keyring.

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
    // Nor from the caller's secret store: a session bus that does not exist, unless the run brought a
    // keyring of its own (tests/secret_service/with_secret_service.sh).
    if (std::getenv("MCD_TEST_SECRET_SERVICE") == nullptr) {
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (data.path() / "kein-bus").string()).c_str(), 1);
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
