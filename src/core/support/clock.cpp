#include "core/support/clock.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace mcd::support {

using std::chrono::duration;
using std::chrono::duration_cast;
using std::chrono::system_clock;

bool Clock::wait_for(double seconds, const std::stop_token& stop) {
    constexpr double STEP_SECONDS = 0.1;
    const double end = monotonic() + seconds;
    for (;;) {
        if (stop.stop_requested()) {
            return false;
        }
        const double left = end - monotonic();
        if (left <= 1e-9) {  // a rest below the clock's resolution would never pass
            return true;
        }
        sleep_for(std::min(left, STEP_SECONDS));
    }
}

system_clock::time_point RealClock::now() const {
    return system_clock::now();
}

double RealClock::monotonic() const {
    return duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void RealClock::sleep_for(double seconds) {
    if (seconds > 0) {
        std::this_thread::sleep_for(duration<double>(seconds));
    }
}

bool RealClock::wait_for(double seconds, const std::stop_token& stop) {
    if (seconds > 0 && !stop.stop_requested()) {
        std::mutex mutex;
        std::condition_variable_any woken;
        std::unique_lock lock(mutex);
        woken.wait_for(lock, stop, duration<double>(seconds), [] { return false; });
    }
    return !stop.stop_requested();
}

VirtualClock::VirtualClock(system_clock::time_point start, double monotonic_start)
    : wall_(start), mono_(monotonic_start) {}

system_clock::time_point VirtualClock::now() const {
    std::lock_guard lock(mutex_);
    return wall_;
}

double VirtualClock::monotonic() const {
    std::lock_guard lock(mutex_);
    return mono_;
}

void VirtualClock::sleep_for(double seconds) {
    if (seconds <= 0) {
        return;
    }
    std::lock_guard lock(mutex_);
    slept_ += seconds;
    mono_ += seconds;
    wall_ += duration_cast<system_clock::duration>(duration<double>(seconds));
}

bool VirtualClock::wait_for(double seconds, const std::stop_token& stop) {
    if (stop.stop_requested()) {
        return false;
    }
    sleep_for(seconds);
    return true;
}

void VirtualClock::advance(double seconds) {
    std::lock_guard lock(mutex_);
    mono_ += seconds;
    wall_ += duration_cast<system_clock::duration>(duration<double>(seconds));
}

void VirtualClock::set_now(system_clock::time_point wall) {
    std::lock_guard lock(mutex_);
    wall_ = wall;
}

double VirtualClock::slept_total() const {
    std::lock_guard lock(mutex_);
    return slept_;
}

Clock& real_clock() {
    static RealClock clock;
    return clock;
}

}  // namespace mcd::support
