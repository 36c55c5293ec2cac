#include "gui/state/worker.h"

#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include "core/support/logging.h"

#ifdef _WIN32
#include <windows.h>
#elif defined(__linux__)
#include <pthread.h>
#endif

namespace mcd::gui {

void set_current_thread_name(const char* name) {
#ifdef _WIN32
    // SetThreadDescription exists from Windows 10 1607 on; looked up so older systems still start.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) {
        return;
    }
    const auto address = reinterpret_cast<void (*)()>(::GetProcAddress(kernel, "SetThreadDescription"));
    if (address == nullptr) {
        return;
    }
    const auto set_description = reinterpret_cast<SetDescription>(address);
    std::wstring wide;
    for (const char* c = name; *c != '\0'; ++c) {
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
    }
    set_description(::GetCurrentThread(), wide.c_str());
#elif defined(__linux__)
    ::pthread_setname_np(::pthread_self(), std::string(name).substr(0, 15).c_str());
#else
    (void)name;
#endif
}

void end_process_now(int status) {
    support::shutdown_logging();
    std::_Exit(status);
}

BackgroundWork::~BackgroundWork() {
    request_stop();
    std::unique_lock lock(mutex_);
    finished_cv_.wait(lock, [this] { return !running_; });
    lock.unlock();
    join_finished();
}

bool BackgroundWork::start(std::function<void(std::stop_token)> job) {
    {
        const std::lock_guard lock(mutex_);
        if (running_) {
            return false;
        }
    }
    join_finished();
    const std::lock_guard lock(mutex_);
    stop_ = std::stop_source();
    running_ = true;
    thread_ = std::thread([this, job = std::move(job), token = stop_.get_token()]() mutable {
        set_current_thread_name(WORKER_THREAD_NAME);
        try {
            job(token);
        } catch (const std::exception& error) {
            support::log_exception(support::LogLevel::critical,
                                   std::string("Unbehandelte Exception in Thread ") + WORKER_THREAD_NAME,
                                   error);
        } catch (...) {
            support::log(support::LogLevel::critical, std::string("Unbehandelte Exception in Thread ") +
                                                          WORKER_THREAD_NAME + "\nunbekannter Fehler");
        }
        // Release the job's captures on this thread before telling anyone it ended.
        job = nullptr;
        const std::lock_guard done(mutex_);
        running_ = false;
        finished_cv_.notify_all();
    });
    return true;
}

bool BackgroundWork::running() const {
    const std::lock_guard lock(mutex_);
    return running_;
}

void BackgroundWork::request_stop() {
    const std::lock_guard lock(mutex_);
    stop_.request_stop();
}

std::stop_token BackgroundWork::stop_token() const {
    const std::lock_guard lock(mutex_);
    return stop_.get_token();
}

bool BackgroundWork::wait_for(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(mutex_);
        if (!finished_cv_.wait_for(lock, timeout, [this] { return !running_; })) {
            return false;
        }
    }
    join_finished();
    return true;
}

void BackgroundWork::join_finished() {
    // Only the owning thread starts and joins, so thread_ is not touched concurrently.
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace mcd::gui
