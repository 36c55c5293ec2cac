#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include "platform/windows/win32_support.h"
#include "windows_test_support.h"

namespace mcd::platform {
namespace {

std::string test_mutex_name() {
    return "Local\\MerliconDeskTest_" + testing::unique_suffix();
}

bool mutex_exists(const wchar_t* name) {
    HANDLE handle = ::OpenMutexW(SYNCHRONIZE, FALSE, name);
    if (handle == nullptr) {
        return false;
    }
    ::CloseHandle(handle);
    return true;
}

TEST(SingleInstanceLock, SecondLockOfTheSameNameIsHeldElsewhereUntilReleased) {
    SingleInstanceLock first(test_mutex_name());
    SingleInstanceLock second(test_mutex_name());

    EXPECT_EQ(first.acquire().result, LockResult::acquired);
    EXPECT_TRUE(first.held());
    // Asking again while holding changes nothing.
    EXPECT_EQ(first.acquire().result, LockResult::acquired);

    const LockOutcome refused = second.acquire();
    EXPECT_EQ(refused.result, LockResult::held_elsewhere);
    EXPECT_TRUE(refused.problem.empty());
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(first.held());

    first.release();
    EXPECT_FALSE(first.held());
    first.release();  // a second release does nothing
    EXPECT_EQ(second.acquire().result, LockResult::acquired);
    EXPECT_TRUE(second.held());
    EXPECT_EQ(first.acquire().result, LockResult::held_elsewhere);
}

TEST(SingleInstanceLock, StaleLastErrorDoesNotLookLikeARunningInstance) {
    ::SetLastError(ERROR_ALREADY_EXISTS);
    SingleInstanceLock lock(test_mutex_name());
    EXPECT_EQ(lock.acquire().result, LockResult::acquired);
}

TEST(SingleInstanceLock, DestructorReleases) {
    {
        SingleInstanceLock lock(test_mutex_name());
        ASSERT_EQ(lock.acquire().result, LockResult::acquired);
    }
    SingleInstanceLock again(test_mutex_name());
    EXPECT_EQ(again.acquire().result, LockResult::acquired);
}

TEST(SingleInstanceLock, DefaultNameIsTheSessionWideProgramMutex) {
    const wchar_t* const default_name = L"Local\\MerliconDesk_SingleInstance";
    ASSERT_FALSE(mutex_exists(default_name)) << "another program instance holds the mutex";
    SingleInstanceLock lock;
    ASSERT_EQ(lock.acquire().result, LockResult::acquired);
    EXPECT_TRUE(mutex_exists(default_name));
    lock.release();
    EXPECT_FALSE(mutex_exists(default_name));
}

TEST(SingleInstanceLock, MutexThatCannotBeCreatedBlocksLikeARunningInstance) {
    // No such object namespace: CreateMutexW returns no handle at all.
    SingleInstanceLock lock("NoSuchNamespace\\MerliconDeskTest_" + testing::unique_suffix());
    EXPECT_EQ(lock.acquire().result, LockResult::held_elsewhere);
    EXPECT_FALSE(lock.held());
}

TEST(SingleInstanceLock, OtherProcessIsBlockedWhileHeldAndAcquiresAfterRelease) {
    const std::string name = test_mutex_name();
    const std::wstring argument = win32::to_wide(testing::TRY_INSTANCE_LOCK_SWITCH + name);
    SingleInstanceLock lock(name);
    ASSERT_EQ(lock.acquire().result, LockResult::acquired);
    EXPECT_EQ(testing::run_self(argument), 1);
    lock.release();
    EXPECT_EQ(testing::run_self(argument), 0);
    // The child's mutex vanished with the child, so this process can take it again.
    EXPECT_EQ(lock.acquire().result, LockResult::acquired);
}

}  // namespace
}  // namespace mcd::platform
