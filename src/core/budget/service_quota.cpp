#include "core/budget/service_quota.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/budget/request_forecast.h"
#include "core/service/errors.h"
#include "core/service/vt_client.h"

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

std::vector<std::string> service_quota_lines(const ServiceQuota& quota, long long counted, long long local,
                                             int limit) {
    const auto figure_line = [](const char* period, const std::optional<QuotaFigure>& figure) {
        std::string line = period;
        if (!figure) {
            line += ": keine Angabe von VirusTotal";
            return line;
        }
        line += ": " + german_count(figure->used) + " von " + german_count(figure->allowed) +
                " Anfragen verbraucht";
        return line;
    };
    std::vector<std::string> lines;
    std::string message = "VirusTotal zählt heute " + german_count(quota.daily.used) + " von " +
                          german_count(quota.daily.allowed) + " Anfragen für diesen Schlüssel";
    if (quota.scope == "group") {
        message += " (Gruppe)";
    }
    message += "; lokal gezählt: " + german_count(counted) + ".";
    lines.push_back(std::move(message));
    lines.push_back(figure_line("Heute (UTC)", quota.daily));
    lines.push_back(figure_line("Dieser Monat", quota.monthly));
    if (quota.hourly) {
        lines.push_back(figure_line("Diese Stunde", quota.hourly));
    }
    std::string local_line = "Lokaler Zähler heute: " + german_count(local) +
                             " (mit dieser Abfrage); automatischer Stopp bei " + german_count(limit) + ".";
    if (local > counted) {
        local_line += " Angehoben von " + german_count(counted) +
                      ": Andere Programme haben denselben Schlüssel heute benutzt.";
    }
    lines.push_back(std::move(local_line));
    return lines;
}

KeyCheck check_api_key_with_quota(VirusTotalClient& client, std::stop_token stop) {
    Json answer;
    try {
        answer = client.get_overall_quotas(stop);
    } catch (const VirusTotalNotFound&) {
        // The service keeps no quota under the key for this account: the key is checked the usual way.
        KeyCheck check = check_api_key(client, stop);
        if (check.outcome == KeyCheckOutcome::accepted) {
            check.details.push_back("VirusTotal nannte für diesen Schlüssel keine Kontingentzahlen.");
        }
        return check;
    } catch (const VirusTotalUnauthorized& error) {
        return {KeyCheckOutcome::refused, api_key_refused_message(error), {}};
    } catch (const VirusTotalError& error) {
        return {KeyCheckOutcome::failed, api_key_unchecked_message(error), {}};
    }
    KeyCheck check{KeyCheckOutcome::accepted, API_KEY_ACCEPTED, {}};
    try {
        const ServiceQuota quota = read_service_quota(answer);
        const long long counted = client.requests_today();  // this request included
        const long long local = client.raise_requests_today(quota.daily.used);
        check.details = service_quota_lines(quota, counted, local, client.daily_request_limit());
    } catch (const VirusTotalError& error) {
        // The service answered with the key, so the key holds; only its figures are missing.
        check.details.emplace_back(error.what());
    }
    return check;
}

}  // namespace mcd::core
