#include "platform/single_instance.h"

#include "platform/windows/win32_support.h"

namespace mcd::platform {

namespace {

// The current logon session's namespace, so every user and session has an instance of its own.
constexpr wchar_t DEFAULT_MUTEX_NAME[] = L"Local\\MerliconDesk_SingleInstance";

}  // namespace

struct SingleInstanceLock::Impl {
    std::wstring mutex_name;
    win32::UniqueHandle mutex;
};

SingleInstanceLock::SingleInstanceLock(std::string name) : impl_(std::make_unique<Impl>()) {
    impl_->mutex_name = name.empty() ? std::wstring(DEFAULT_MUTEX_NAME) : win32::to_wide(name);
}

SingleInstanceLock::~SingleInstanceLock() {
    release();
}

bool SingleInstanceLock::held() const {
    return impl_ && impl_->mutex.valid();
}

LockOutcome SingleInstanceLock::acquire() {
    if (held()) {
        return {LockResult::acquired, {}};
    }
    // The last error is only meaningful when cleared first: CreateMutexW leaves it alone on plain success.
    ::SetLastError(ERROR_SUCCESS);
    win32::UniqueHandle mutex(::CreateMutexW(nullptr, TRUE, impl_->mutex_name.c_str()));
    const DWORD error = ::GetLastError();
    // A mutex that cannot be made blocks the start just like a running instance would.
    if (!mutex) {
        return {LockResult::held_elsewhere, {}};
    }
    // Someone else created it first; the handle we got is closed with `mutex` going out of scope.
    if (error == ERROR_ALREADY_EXISTS) {
        return {LockResult::held_elsewhere, {}};
    }
    impl_->mutex = std::move(mutex);
    return {LockResult::acquired, {}};
}

void SingleInstanceLock::release() {
    if (impl_) {
        impl_->mutex.reset();
    }
}

// Windows uses the named mutex only; there is no lock file.
std::filesystem::path default_instance_lock_path() {
    return {};
}

}  // namespace mcd::platform
