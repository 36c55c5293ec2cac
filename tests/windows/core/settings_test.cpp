#include "core/setup/settings.h"

#include <gtest/gtest.h>

#include <string>

namespace mcd::core {
namespace {

TEST(SettingsWindows, RememberedFoldersKeepNetworkAndDevicePrefixes) {
    struct Case {
        const char* chosen;
        const char* remembered;
    };
    const Case cases[] = {
        {"\\\\server\\share\\dir", "\\\\server\\share\\dir"},
        {"//server/share//dir/./", "\\\\server\\share\\dir"},
        {"\\\\?\\C:\\Builds\\", "\\\\?\\C:\\Builds"},
        {"C:/Builds//x/./", "C:\\Builds\\x"},
        {"C:\\Builds\\..\\y", "C:\\Builds\\..\\y"},
        {"\\Builds\\\\x", "\\Builds\\x"},
        {"C:relativ\\x", "C:relativ\\x"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.chosen);
        AppSettings settings;
        settings.remember_folder(test.chosen);
        EXPECT_EQ(settings.last_folder, test.remembered);
        ASSERT_EQ(settings.recent_folders.size(), 1u);
        EXPECT_EQ(settings.recent_folders.front(), test.remembered);
    }
    // The network folder is one entry however it was spelled.
    AppSettings settings;
    settings.remember_folder("\\\\server\\share\\dir");
    settings.remember_folder("C:\\x");
    settings.remember_folder("//server/share/dir/");
    EXPECT_EQ(settings.recent_folders, (std::vector<std::string>{"\\\\server\\share\\dir", "C:\\x"}));
}

}  // namespace
}  // namespace mcd::core
