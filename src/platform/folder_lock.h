#pragma once

#include <filesystem>
#include <memory>

#include "platform/single_instance.h"

namespace mcd::platform {

// One program per data folder: a lock file inside the folder, held exclusively while the program runs
// (flock() elsewhere, a handle without sharing on Windows). It stands beside the per-user lock, whose
// place depends on the environment (LOCALAPPDATA, XDG_RUNTIME_DIR), so that a desktop session, a cron
// job and an ssh shell exclude each other on one data folder however their environments differ. The file
// is opened without following links, must be a regular file of this user, and is never deleted.
class FolderLock {
  public:
    explicit FolderLock(std::filesystem::path file);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    LockOutcome acquire();
    void release();  // idempotent
    bool held() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mcd::platform
