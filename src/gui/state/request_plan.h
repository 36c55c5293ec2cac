#pragma once

#include <atomic>
#include <functional>
#include <optional>

namespace mcd::gui {

// What a paced run still has to send, for its remaining time: the requests its forecast names, counted
// from the client's count when the forecast was made, each one pacing interval after the last. The worker
// sets the forecast once; the pump reads it.
class RequestPlan {
  public:
    // `counted` tells the client's count of requests so far and may be called from any thread.
    RequestPlan(std::function<long long()> counted, double interval_seconds);

    // The run's forecast: from now on it sends at least `min` and at most `max` requests (no `max`: no
    // bound known).
    void set_forecast(long long min, std::optional<long long> max);
    bool has_forecast() const { return min_.load() >= 0; }

    // The requests still to send: up to the forecast's lower bound, then up to its upper bound. Absent
    // before the forecast, or beyond the lower bound when there is no upper one.
    std::optional<long long> remaining_requests() const;
    // The remaining requests times the pacing interval.
    std::optional<double> remaining_seconds() const;

  private:
    std::function<long long()> counted_;
    double interval_seconds_;
    std::atomic<long long> min_{-1};
    std::atomic<long long> max_{-1};  // -1: no upper bound
    std::atomic<long long> counted_at_forecast_{0};
};

}  // namespace mcd::gui
