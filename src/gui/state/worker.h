#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace mcd::gui {

// Name of the worker thread, as debuggers and `ps -L` show it.
inline constexpr const char* WORKER_THREAD_NAME = "mcd-worker";

// Runs one job at a time on a thread named "mcd-worker", each job with a stop source of its own. The
// thread is never detached: a finished job's thread is joined by the next start or by the destructor.
// At closing the owner requests the stop, waits a bounded time and, if the job still runs, ends the
// process without destructors (end_process_now) instead of letting a thread outlive the logger.
class BackgroundWork {
  public:
    BackgroundWork() = default;
    // Requests the stop and joins; call wait_for first where blocking is not acceptable.
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Starts the job with a fresh stop source. False (and nothing started) while a job runs. The job must
    // not throw: it catches its own failures (an escaping exception is logged at CRITICAL).
    bool start(std::function<void(std::stop_token)> job);
    // A job was started and has not yet returned.
    bool running() const;
    // Asks the current job to stop; no effect when idle.
    void request_stop();
    // The stop token of the current (or last) job.
    std::stop_token stop_token() const;
    // Waits until the current job has returned, at most `timeout`; true when it has (or none ran).
    // A returned job's thread is joined here.
    bool wait_for(std::chrono::milliseconds timeout);

  private:
    void join_finished();

    mutable std::mutex mutex_;
    std::condition_variable finished_cv_;
    bool running_ = false;
    std::stop_source stop_;
    std::thread thread_;
};

// Sets the calling thread's name where the platform has thread names (15 characters on Linux).
void set_current_thread_name(const char* name);

// Flushes and closes the log files, then ends the process with the status at once, without running
// destructors or joining threads: the way out when a job does not return within the closing timeout.
[[noreturn]] void end_process_now(int status);

}  // namespace mcd::gui
