#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace mcd::platform {

struct FolderLock::Impl {
    std::filesystem::path file;
    int fd = -1;
};

FolderLock::FolderLock(std::filesystem::path file) : impl_(std::make_unique<Impl>()) {
    impl_->file = std::move(file);
}

FolderLock::~FolderLock() {
    release();
}

bool FolderLock::held() const {
    return impl_->fd >= 0;
}

LockOutcome FolderLock::acquire() {
    if (held()) {
        return {LockResult::acquired, {}};
    }
    const std::filesystem::path& path = impl_->file;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return {LockResult::failed, "Sperrdatei kann nicht geöffnet werden: " + path.string() + " (" +
                                        std::generic_category().message(errno) + ")"};
    }
    struct stat st {};
    const bool usable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
    if (!usable) {
        ::close(fd);
        return {LockResult::failed,
                "Sperrdatei ist keine eigene reguläre Datei und wird nicht verwendet: " + path.string()};
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            return {LockResult::held_elsewhere, {}};
        }
        return {LockResult::failed, "Sperrdatei kann nicht gesperrt werden: " + path.string() + " (" +
                                        std::generic_category().message(err) + ")"};
    }
    const std::string content = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::write(fd, content.data(), content.size()) < 0) {
        // The lock itself holds; a stale process id in the file harms nobody.
    }
    impl_->fd = fd;
    return {LockResult::acquired, {}};
}

void FolderLock::release() {
    if (impl_ && impl_->fd >= 0) {
        ::close(impl_->fd);
        impl_->fd = -1;
    }
}

}  // namespace mcd::platform
