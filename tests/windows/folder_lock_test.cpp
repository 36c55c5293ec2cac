#include "platform/folder_lock.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/windows/win32_support.h"
#include "windows_test_support.h"

namespace mcd::platform {
namespace {

TEST(FolderLock, ASecondHolderOfTheFileIsRefusedUntilTheFirstReleasesIt) {
    const testing::ScratchFolder folder;
    const std::filesystem::path file = folder.path() / "app.instance";
    FolderLock first(file);
    FolderLock second(file);
    EXPECT_EQ(first.acquire().result, LockResult::acquired);
    EXPECT_EQ(first.acquire().result, LockResult::acquired);  // asking again while holding changes nothing
    const LockOutcome refused = second.acquire();
    EXPECT_EQ(refused.result, LockResult::held_elsewhere);
    EXPECT_TRUE(refused.problem.empty());

    // Another process on the same folder is refused too, and gets it once the lock is free.
    const std::wstring argument =
        win32::to_wide(testing::TRY_FOLDER_LOCK_SWITCH + win32::to_utf8(file.native()));
    EXPECT_EQ(testing::run_self(argument), 1);
    first.release();
    first.release();  // a second release does nothing
    EXPECT_EQ(testing::run_self(argument), 0);
    EXPECT_EQ(second.acquire().result, LockResult::acquired);
    second.release();
    EXPECT_TRUE(std::filesystem::is_regular_file(file));  // the file stays
}

TEST(FolderLock, AFolderInPlaceOfTheFileIsRefusedWithAGermanReason) {
    const testing::ScratchFolder folder;
    const std::filesystem::path file = folder.path() / "app.instance";
    std::filesystem::create_directory(file);
    FolderLock lock(file);
    const LockOutcome outcome = lock.acquire();
    EXPECT_EQ(outcome.result, LockResult::failed);
    EXPECT_NE(outcome.problem.find("Sperrdatei"), std::string::npos) << outcome.problem;
    EXPECT_FALSE(lock.held());
}

}  // namespace
}  // namespace mcd::platform
