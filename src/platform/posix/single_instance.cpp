#include "platform/single_instance.h"

#include "core/support/paths.h"
#include "core/support/text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/environment.h"

namespace mcd::platform {

namespace {

std::string error_text(int err) {
    return std::generic_category().message(err);
}

// A private base below the shared temporary folder: made with mode 0700 and accepted only when it is a
// real folder of this user, so nobody else can plant a link or hold the lock for us.
std::filesystem::path private_temp_base() {
    const auto uid = current_user_number();
    std::filesystem::path base = temp_directory() / ("merlicon-desk-" + std::to_string(uid));
    ::mkdir(base.c_str(), 0700);
    return base;
}

bool folder_is_private(const std::filesystem::path& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

}  // namespace

std::filesystem::path default_instance_lock_path() {
    std::filesystem::path base;
    if (auto local = get_environment("LOCALAPPDATA"); local && !local->empty()) {
        base = support::utf8_to_path(support::expand_home(*local, home_directory()));
    } else if (auto runtime = get_environment("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
        base = *runtime;
    } else {
        base = private_temp_base();
    }
    return base / "TidewrightSoftware" / "MerliconDesk" / "app.instance";
}

struct SingleInstanceLock::Impl {
    std::string name;
    int fd = -1;
};

SingleInstanceLock::SingleInstanceLock(std::string name) : impl_(std::make_unique<Impl>()) {
    impl_->name = std::move(name);
}

SingleInstanceLock::~SingleInstanceLock() {
    release();
}

bool SingleInstanceLock::held() const {
    return impl_->fd >= 0;
}

LockOutcome SingleInstanceLock::acquire() {
    if (held()) {
        return {LockResult::acquired, {}};
    }
    std::filesystem::path path =
        impl_->name.empty() ? default_instance_lock_path() : std::filesystem::path(impl_->name);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        // Fallback: a file of this user in a private folder below the temporary folder.
        const auto base = private_temp_base();
        if (!folder_is_private(base)) {
            return {LockResult::failed, "Sperrdatei-Ordner ist nicht sicher: " + base.string() +
                                            " gehört nicht diesem Benutzer."};
        }
        path = base / "MerliconDesk.instance";
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return {LockResult::failed,
                "Sperrdatei kann nicht geöffnet werden: " + path.string() + " (" + error_text(errno) + ")"};
    }
    struct stat st {};
    const bool usable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            return {LockResult::held_elsewhere, {}};
        }
        return {LockResult::failed,
                "Sperrdatei kann nicht gesperrt werden: " + path.string() + " (" + error_text(err) + ")"};
    }
    if (!usable) {
        ::close(fd);
        return {LockResult::failed,
                "Sperrdatei ist keine eigene reguläre Datei und wird nicht verwendet: " + path.string()};
    }
    const std::string content = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::write(fd, content.data(), content.size()) < 0) {
        // The lock itself holds; a stale process id in the file harms nobody.
    }
    impl_->fd = fd;
    return {LockResult::acquired, {}};
}

void SingleInstanceLock::release() {
    if (impl_ && impl_->fd >= 0) {
        ::close(impl_->fd);
        impl_->fd = -1;
    }
}

}  // namespace mcd::platform
