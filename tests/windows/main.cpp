#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/folder_lock.h"
#include "platform/single_instance.h"
#include "windows_test_support.h"

namespace {

// Child mode for the cross-process lock tests: try the lock once and report the outcome as exit code.
template <typename Lock, typename Name>
int try_lock(const Name& name) {
    Lock lock(name);
    switch (lock.acquire().result) {
        case mcd::platform::LockResult::acquired:
            return 0;
        case mcd::platform::LockResult::held_elsewhere:
            return 1;
        case mcd::platform::LockResult::failed:
            break;
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string prefix = mcd::platform::testing::TRY_INSTANCE_LOCK_SWITCH;
    if (argc == 2 && std::strncmp(argv[1], prefix.c_str(), prefix.size()) == 0) {
        return try_lock<mcd::platform::SingleInstanceLock>(std::string(argv[1] + prefix.size()));
    }
    const std::string folder_prefix = mcd::platform::testing::TRY_FOLDER_LOCK_SWITCH;
    if (argc == 2 && std::strncmp(argv[1], folder_prefix.c_str(), folder_prefix.size()) == 0) {
        return try_lock<mcd::platform::FolderLock>(std::filesystem::path(argv[1] + folder_prefix.size()));
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
