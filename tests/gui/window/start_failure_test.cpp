// The window's start-up when its own files are missing: a German error that names the file, no half-built
// window left behind, and the next window starts normally.

#include <gmock/gmock.h>

#include <algorithm>
#include <stdexcept>

#include "gui/run_gui.h"
#include "window/window_fixture.h"

namespace mcd::gui::testing {
namespace {

using ::testing::HasSubstr;

TEST_F(WindowTest, AMissingLogoStopsTheStartWithAGermanErrorAndTheNextWindowStarts) {
    const std::filesystem::path empty = dir / "assets";
    std::filesystem::create_directories(empty);
    MainWindowOptions options;
    options.dialogs = &dialogs;
    options.settings_path = settings_path();
    options.identity_path = dir / "installation-id.txt";
    options.resource_folder = empty;
    std::string message;
    try {
        MainWindow window(std::move(options));
        ADD_FAILURE() << "the window started without its logo";
    } catch (const std::runtime_error& error) {
        message = error.what();
    }
    EXPECT_THAT(message, HasSubstr("Logo konnte nicht geladen werden: "));
    EXPECT_THAT(message, HasSubstr((empty / "logo-256.png").string()));
    const QWidgetList left = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::none_of(left.begin(), left.end(),
                             [](QWidget* widget) { return qobject_cast<MainWindow*>(widget) != nullptr; }));

    // Without a display the failure goes to the error output only, in the words the program start uses.
    ::testing::internal::CaptureStderr();
    show_start_failure("Die App konnte nicht gestartet werden:\n" + message);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("Die App konnte nicht gestartet werden:\nLogo konnte nicht geladen werden"));
    EXPECT_TRUE(dialogs.calls().empty());

    MainWindow& window = open_window();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.logo_image().isNull());
}

}  // namespace
}  // namespace mcd::gui::testing
