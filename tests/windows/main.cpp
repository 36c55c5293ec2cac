#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/single_instance.h"
#include "windows_test_support.h"

namespace {

// Child mode for the cross-process lock test: try the lock once and report the outcome as exit code.
int try_instance_lock(const std::string& name) {
    mcd::platform::SingleInstanceLock lock(name);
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
        return try_instance_lock(argv[1] + prefix.size());
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
