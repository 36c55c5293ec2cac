#pragma once

#include <chrono>
#include <mutex>
#include <stop_token>

namespace mcd::support {

// Time behind one seam so pacing, pauses, quota days and ages can be tested with a virtual clock.
class Clock {
  public:
    virtual ~Clock() = default;
    // Wall time.
    virtual std::chrono::system_clock::time_point now() const = 0;
    // Monotonic seconds since an arbitrary start.
    virtual double monotonic() const = 0;
    // Sleeps (or, virtually, advances) for the given seconds; negative values do nothing.
    virtual void sleep_for(double seconds) = 0;
    // Like sleep_for, but a stop request ends it early: true when the whole time passed, false when it was
    // stopped (also when it was stopped before). This default sleeps in steps of a tenth of a second.
    virtual bool wait_for(double seconds, const std::stop_token& stop);
};

class RealClock final : public Clock {
  public:
    std::chrono::system_clock::time_point now() const override;
    double monotonic() const override;
    void sleep_for(double seconds) override;
    // Wakes as soon as the stop is requested.
    bool wait_for(double seconds, const std::stop_token& stop) override;
};

// A clock that only moves when told to or when something sleeps on it. Thread-safe.
class VirtualClock final : public Clock {
  public:
    explicit VirtualClock(std::chrono::system_clock::time_point start = std::chrono::system_clock::now(),
                          double monotonic_start = 1000.0);
    std::chrono::system_clock::time_point now() const override;
    double monotonic() const override;
    void sleep_for(double seconds) override;
    // Advances the whole time in one step unless the stop was already requested.
    bool wait_for(double seconds, const std::stop_token& stop) override;
    void advance(double seconds);
    void set_now(std::chrono::system_clock::time_point wall);
    double slept_total() const;

  private:
    mutable std::mutex mutex_;
    std::chrono::system_clock::time_point wall_;
    double mono_;
    double slept_ = 0.0;
};

// The process-wide real clock.
Clock& real_clock();

}  // namespace mcd::support
