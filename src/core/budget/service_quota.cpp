#include "core/budget/service_quota.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/service/errors.h"

namespace mcd::core {

namespace {

constexpr const char* UNREADABLE =
    "VirusTotal lieferte eine unlesbare Kontingentauskunft (erwartet: Tagesverbrauch und Tageslimit).";

// A count as the service writes it: a whole number, not negative.
std::optional<long long> count_of(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) {
            return std::nullopt;
        }
        return static_cast<long long>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        return number >= 0 ? std::optional<long long>(number) : std::nullopt;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && number >= 0 && number < 9.0e18 && std::floor(number) == number) {
            return static_cast<long long>(number);
        }
    }
    return std::nullopt;
}

std::optional<QuotaFigure> figure_of(const Json& counts) {
    if (!counts.is_object()) {
        return std::nullopt;
    }
    const auto used = count_of(json_member(counts, "used"));
    const auto allowed = count_of(json_member(counts, "allowed"));
    if (!used || !allowed) {
        return std::nullopt;
    }
    return QuotaFigure{*used, *allowed};
}

// One period: {"user": {...}, "group": {...}} or {"used", "allowed"}.
std::optional<QuotaFigure> period_of(const Json& period, std::string* scope) {
    for (const char* name : {"user", "group"}) {
        if (const auto figure = figure_of(json_member(period, name))) {
            if (scope != nullptr) {
                *scope = name;
            }
            return figure;
        }
    }
    if (scope != nullptr) {
        scope->clear();
    }
    return figure_of(period);
}

}  // namespace

ServiceQuota read_service_quota(const Json& body) {
    const Json& data = json_member(body, "data");
    const Json& periods = data.is_object() ? data : body;
    ServiceQuota quota;
    const auto daily = period_of(json_member(periods, "api_requests_daily"), &quota.scope);
    if (!daily) {
        throw VirusTotalError(UNREADABLE);
    }
    quota.daily = *daily;
    quota.monthly = period_of(json_member(periods, "api_requests_monthly"), nullptr);
    quota.hourly = period_of(json_member(periods, "api_requests_hourly"), nullptr);
    return quota;
}

}  // namespace mcd::core
