#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace mcd::platform {
namespace {

// The lock's base folder goes through the program's one rule for "~": only "~" and "~/…" name the home.
TEST(InstanceLockPath, TheLocalDataFolderExpandsTheHomeLikeEveryOtherPath) {
    testing::EnvGuard env;
    env.set("HOME", "/home/anna");
    const std::filesystem::path tail =
        std::filesystem::path("TidewrightSoftware") / "MerliconDesk" / "app.instance";
    env.set("LOCALAPPDATA", "~/lokal");
    EXPECT_EQ(default_instance_lock_path(), std::filesystem::path("/home/anna/lokal") / tail);
    env.set("LOCALAPPDATA", "~bernd/lokal");
    EXPECT_EQ(default_instance_lock_path(), std::filesystem::path("~bernd/lokal") / tail);
}

}  // namespace
}  // namespace mcd::platform
