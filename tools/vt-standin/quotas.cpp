#include "quotas.h"

namespace mcd::standin {

namespace {

Json counts(long long used, long long allowed) {
    Json figure = Json::object();
    figure["used"] = used;
    figure["allowed"] = allowed;
    return figure;
}

}  // namespace

Json quota_answer(const QuotaAnswers& answers, long long answered_for_key) {
    const long long used = answered_for_key + answers.used_elsewhere;
    const struct {
        const char* name;
        long long allowed;
    } periods[] = {
        {"api_requests_hourly", 240}, {"api_requests_daily", 500}, {"api_requests_monthly", 15500}};
    Json data = Json::object();
    for (const auto& period : periods) {
        if (answers.shape == "flat") {
            data[period.name] = counts(used, period.allowed);
        } else {
            Json nested = Json::object();
            nested["user"] = counts(used, period.allowed);
            // A group the key belongs to, with counts of its own (larger than the user's).
            nested["group"] = counts(used + 1000, period.allowed * 10);
            data[period.name] = std::move(nested);
        }
    }
    return Json{{"data", std::move(data)}};
}

}  // namespace mcd::standin
