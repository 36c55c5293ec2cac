#include "platform/folder_lock.h"

#include <string>

#include "platform/windows/win32_support.h"

namespace mcd::platform {

struct FolderLock::Impl {
    std::filesystem::path file;
    win32::UniqueHandle handle;
};

FolderLock::FolderLock(std::filesystem::path file) : impl_(std::make_unique<Impl>()) {
    impl_->file = std::move(file);
}

FolderLock::~FolderLock() {
    release();
}

bool FolderLock::held() const {
    return impl_ && impl_->handle.valid();
}

LockOutcome FolderLock::acquire() {
    if (held()) {
        return {LockResult::acquired, {}};
    }
    const std::string shown = win32::to_utf8(impl_->file.native());
    // No sharing: while this handle is open, every other open of the file fails. A reparse point (a
    // link) is opened as itself and then refused.
    win32::UniqueHandle handle(::CreateFileW(impl_->file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                             OPEN_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
            return {LockResult::held_elsewhere, {}};
        }
        return {LockResult::failed, "Sperrdatei kann nicht geöffnet werden: " + shown + " (Fehler " +
                                        std::to_string(error) + ")"};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        return {LockResult::failed,
                "Sperrdatei ist keine eigene reguläre Datei und wird nicht verwendet: " + shown};
    }
    impl_->handle = std::move(handle);
    return {LockResult::acquired, {}};
}

void FolderLock::release() {
    if (impl_) {
        impl_->handle.reset();
    }
}

}  // namespace mcd::platform
