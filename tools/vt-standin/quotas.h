#pragma once

#include <string>

#include "fixture.h"

namespace mcd::standin {

// How GET /api/v3/users/{key}/overall_quotas answers. The service has been seen to nest each period's
// counts under "user" and "group" and to give them flat; the stand-in serves either shape.
struct QuotaAnswers {
    std::string shape = "nested";  // "nested" or "flat"
    long long used_elsewhere = 0;  // requests other programs made with the key today
};

// The answer body: "api_requests_hourly", "api_requests_daily" and "api_requests_monthly" under "data",
// each with "used" (the requests this stand-in answered for the key so far, plus `used_elsewhere`) and
// "allowed" (240, 500 and 15500, the public API's limits).
Json quota_answer(const QuotaAnswers& answers, long long answered_for_key);

}  // namespace mcd::standin
