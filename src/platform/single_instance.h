#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace mcd::platform {

enum class LockResult {
    acquired,        // this process holds the lock now
    held_elsewhere,  // another process holds it (or, on Windows, the mutex could not be made)
    failed,          // the lock could not be taken for another reason; `problem` says why
};

struct LockOutcome {
    LockResult result = LockResult::failed;
    std::string problem;  // German text for LockResult::failed
};

// One running instance per user: a named mutex on Windows, an flock()ed file elsewhere.
// The lock lasts until release() or the destructor; the lock file itself is never deleted.
class SingleInstanceLock {
  public:
    // `name` overrides the mutex name (Windows) or the lock file path (elsewhere); empty means the default.
    explicit SingleInstanceLock(std::string name = {});
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    LockOutcome acquire();
    void release();  // idempotent
    bool held() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Default lock file path off Windows (see posix/single_instance.cpp for the choice of base folder).
std::filesystem::path default_instance_lock_path();

}  // namespace mcd::platform
