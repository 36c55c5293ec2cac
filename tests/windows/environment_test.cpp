#include "platform/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "windows_test_support.h"

namespace mcd::platform {
namespace {

TEST(Environment, SetGetAndRemoveKeepUtf8AndEmptyValues) {
    const std::string name = "MCD_TEST_ÄNDERUNG_" + testing::unique_suffix();
    EXPECT_EQ(get_environment(name), std::nullopt);

    // The long value needs more than the first buffer of MAX_PATH characters.
    const std::string values[] = {"Grüße aus Köln – €", std::string(5000, 'w') + "Ende", ""};
    for (const auto& value : values) {
        SCOPED_TRACE(value.substr(0, 30));
        set_environment(name, value);
        EXPECT_EQ(get_environment(name), value);
    }
    set_environment(name, std::nullopt);
    EXPECT_EQ(get_environment(name), std::nullopt);
}

TEST(Environment, ChangesReachTheCRuntimeCopyToo) {
    const std::string name = "MCD_TEST_CRT_" + testing::unique_suffix();
    set_environment(name, "wert");
    const char* seen = std::getenv(name.c_str());
    ASSERT_NE(seen, nullptr);
    EXPECT_STREQ(seen, "wert");
    set_environment(name, std::nullopt);
    EXPECT_EQ(std::getenv(name.c_str()), nullptr);
}

TEST(Environment, ExecutablePathNamesThisProgram) {
    const auto path = executable_path();
    EXPECT_TRUE(path.is_absolute()) << path.string();
    EXPECT_EQ(path.filename(), "mcd_windows_platform_tests.exe");
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path.string();
}

TEST(Environment, HomeAndTemporaryFolders) {
    const auto profile = get_environment("USERPROFILE");
    ASSERT_TRUE(profile && !profile->empty());
    EXPECT_EQ(home_directory(), std::filesystem::path(std::u8string(profile->begin(), profile->end())));

    const auto temp = temp_directory();
    EXPECT_TRUE(std::filesystem::is_directory(temp)) << temp.string();
    const std::wstring text = temp.wstring();
    EXPECT_NE(text.back(), L'\\') << "no trailing separator";

    const auto saved = get_environment("USERPROFILE");
    set_environment("USERPROFILE", std::nullopt);
    EXPECT_TRUE(home_directory().empty());
    set_environment("USERPROFILE", saved);

    EXPECT_EQ(current_user_number(), 0UL);
}

}  // namespace
}  // namespace mcd::platform
