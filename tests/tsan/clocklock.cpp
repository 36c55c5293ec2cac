// Linked into the test programs of ThreadSanitizer builds only.
//
// libstdc++ 12 implements std::timed_mutex::try_lock_for with pthread_mutex_clocklock, which the
// ThreadSanitizer runtimes of gcc 12 and clang 14 do not intercept: the sanitizer never sees such a lock
// taken, reports its unlock as "unlock of an unlocked mutex" and misses the order the lock creates. This
// definition takes precedence over the C library's and goes through pthread_mutex_timedlock, which the
// sanitizer does intercept, with the deadline moved to the real-time clock.

#include <pthread.h>
#include <time.h>

#include <cerrno>

namespace {

constexpr long NANOS_PER_SECOND = 1000000000L;

timespec realtime_deadline(clockid_t clock, const timespec& deadline) {
    if (clock == CLOCK_REALTIME) {
        return deadline;
    }
    timespec now_clock{};
    timespec now_real{};
    clock_gettime(clock, &now_clock);
    clock_gettime(CLOCK_REALTIME, &now_real);
    long long left = (static_cast<long long>(deadline.tv_sec) - now_clock.tv_sec) * NANOS_PER_SECOND +
                     (deadline.tv_nsec - now_clock.tv_nsec);
    if (left < 0) {
        left = 0;
    }
    const long long target =
        static_cast<long long>(now_real.tv_sec) * NANOS_PER_SECOND + now_real.tv_nsec + left;
    timespec out{};
    out.tv_sec = static_cast<time_t>(target / NANOS_PER_SECOND);
    out.tv_nsec = static_cast<long>(target % NANOS_PER_SECOND);
    return out;
}

}  // namespace

extern "C" int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock, const timespec* deadline) {
    if (clock != CLOCK_REALTIME && clock != CLOCK_MONOTONIC) {
        return EINVAL;
    }
    const timespec real = realtime_deadline(clock, *deadline);
    return pthread_mutex_timedlock(mutex, &real);
}
