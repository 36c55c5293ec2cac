#include "gui/state/request_plan.h"

#include <algorithm>
#include <utility>

namespace mcd::gui {

RequestPlan::RequestPlan(std::function<long long()> counted, double interval_seconds)
    : counted_(std::move(counted)), interval_seconds_(std::max(interval_seconds, 0.0)) {}

void RequestPlan::set_forecast(long long min, std::optional<long long> max) {
    counted_at_forecast_.store(counted_ ? counted_() : 0);
    max_.store(max ? std::max(*max, min) : -1);
    min_.store(std::max(min, 0LL));  // last: a reader that sees it sees the rest
}

std::optional<long long> RequestPlan::remaining_requests() const {
    const long long min = min_.load();
    if (min < 0) {
        return std::nullopt;
    }
    const long long sent = std::max((counted_ ? counted_() : 0) - counted_at_forecast_.load(), 0LL);
    if (sent < min) {
        return min - sent;
    }
    const long long max = max_.load();
    if (max < 0) {
        return std::nullopt;
    }
    return std::max(max - sent, 0LL);
}

std::optional<double> RequestPlan::remaining_seconds() const {
    const auto left = remaining_requests();
    if (!left) {
        return std::nullopt;
    }
    return static_cast<double>(*left) * interval_seconds_;
}

}  // namespace mcd::gui
