#include "core/support/clock.h"

#include <thread>

namespace mcd::support {

using std::chrono::duration;
using std::chrono::duration_cast;
using std::chrono::system_clock;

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
