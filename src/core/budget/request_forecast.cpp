#include "core/budget/request_forecast.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/service/vt_client.h"

namespace mcd::core {

namespace {

RequestRange range(long long min, std::optional<long long> max) {
    RequestRange value;
    value.min = min;
    value.max = max;
    return value;
}

// "12", "12 bis 102", "mindestens 12"
std::string range_text(const RequestRange& value) {
    if (!value.max) {
        return "mindestens " + german_count(value.min);
    }
    if (*value.max == value.min) {
        return german_count(value.min);
    }
    return german_count(value.min) + " bis " + german_count(*value.max);
}

// A part of the breakdown, in singular or plural after its figure.
std::string part_text(const RequestRange& value, const char* one, const char* many) {
    const bool singular = value.exact() && value.min == 1;
    return range_text(value) + " " + (singular ? one : many);
}

Json range_payload(const RequestRange& value) {
    Json payload = Json::object();
    payload["min"] = value.min;
    payload["max"] = value.max ? Json(*value.max) : Json(nullptr);
    return payload;
}

}  // namespace

RequestRange& RequestRange::operator+=(const RequestRange& other) {
    min += other.min;
    if (max && other.max) {
        *max += *other.max;
    } else {
        max.reset();
    }
    return *this;
}

ExpectedAnswer expected_answer(const std::string& status) {
    if (status == "clean" || status == "warning") {
        return ExpectedAnswer::known;
    }
    if (status == "unknown") {
        return ExpectedAnswer::unknown;
    }
    return ExpectedAnswer::either;
}

RequestRange RequestForecast::total() const {
    RequestRange sum = range(lookups + reanalyses, lookups + reanalyses);
    sum += uploads;
    sum += upload_addresses;
    sum += analysis_polls;
    sum += reports_after_analysis;
    return sum;
}

long long RequestForecast::free_today() const {
    return std::max(0LL, static_cast<long long>(daily_limit) - counted_today);
}

long long RequestForecast::days_for(long long requests, long long free_today, int daily_limit) {
    if (requests <= 0) {
        return 0;
    }
    if (requests <= free_today) {
        return 1;
    }
    const long long per_day = std::max(1, daily_limit);
    const long long later = requests - free_today;
    return (free_today > 0 ? 1 : 0) + (later + per_day - 1) / per_day;
}

RequestRange RequestForecast::days() const {
    const RequestRange requests = total();
    const long long free = free_today();
    return range(
        days_for(requests.min, free, daily_limit),
        requests.max ? std::optional<long long>(days_for(*requests.max, free, daily_limit)) : std::nullopt);
}

std::optional<long long> polls_per_wait(double wait_timeout_seconds, double min_interval_seconds) {
    if (!(min_interval_seconds > 0)) {
        return std::nullopt;
    }
    // A poll starts while the wait's time is not up, each one interval after the previous one's start.
    const double intervals = std::ceil(std::max(0.0, wait_timeout_seconds) / min_interval_seconds);
    return std::max(1LL, static_cast<long long>(intervals) + 1);
}

void add_record_requests(RequestForecast& forecast, const QueryStep& step, ExpectedAnswer expected,
                         std::uintmax_t size, std::optional<long long> polls_per_analysis) {
    ++forecast.files;
    if (step.settled) {
        ++forecast.without_request;
        return;
    }
    // How sure an analysis wait is: 1 certain, 0 only in the upper figure, -1 none.
    int analysis = -1;
    if (step.awaits_analysis) {
        analysis = 1;
    } else {
        if (step.asks) {
            ++forecast.lookups;
        }
        int upload = -1;
        if (step.may_upload) {
            if (!step.asks || expected == ExpectedAnswer::unknown) {
                upload = 1;
            } else if (expected == ExpectedAnswer::either) {
                upload = 0;
            }
        }
        const int upload_requests = upload >= 0 ? VirusTotalClient::upload_request_count(size) : 0;
        if (upload_requests > 0) {
            const long long certain = upload > 0 ? 1 : 0;
            forecast.uploads += range(certain, 1);
            const long long addresses = upload_requests - 1;
            forecast.upload_addresses += range(certain * addresses, addresses);
            analysis = upload;
        }
        if (!step.asks && analysis < 0) {
            ++forecast.without_request;
            return;
        }
    }
    if (analysis >= 0) {
        const long long certain = analysis > 0 ? 1 : 0;
        forecast.analysis_polls += range(certain, polls_per_analysis);
        forecast.reports_after_analysis += range(certain, 1);
    }
}

void add_forecast_notes(RequestForecast& forecast, double wait_timeout_seconds, double min_interval_seconds) {
    if (forecast.uploads.max && *forecast.uploads.max > forecast.uploads.min) {
        forecast.notes.push_back("Die Obergrenze rechnet damit, dass VirusTotal " +
                                 german_count(*forecast.uploads.max - forecast.uploads.min) +
                                 " neue Dateien nicht kennt und sie hochgeladen werden.");
    }
    if (forecast.analysis_polls.max != 0) {
        const long long minutes = std::max(1LL, std::llround(wait_timeout_seconds / 60.0));
        if (min_interval_seconds > 0) {
            forecast.notes.push_back("Eine Analyse wird alle " +
                                     german_count(std::llround(min_interval_seconds)) +
                                     " Sekunden abgefragt, bis sie fertig ist, höchstens " +
                                     german_count(minutes) + " Minuten lang.");
        } else {
            forecast.notes.push_back(
                "Ohne Pause zwischen den Anfragen hängt die Zahl der Analyseabfragen "
                "allein von der Dauer der Analysen ab.");
        }
    }
    forecast.notes.push_back("Fehlgeschlagene Anfragen und ihre Wiederholungen kosten zusätzlich.");
}

std::string german_count(long long value) {
    const bool negative = value < 0;
    std::string digits = std::to_string(negative ? -value : value);
    for (auto position = static_cast<long long>(digits.size()) - 3; position > 0; position -= 3) {
        // One character, not ".": the text form makes GCC 12 warn falsely (-Wrestrict) in the release build.
        digits.insert(static_cast<std::size_t>(position), 1, '.');
    }
    return negative ? "-" + digits : digits;
}

std::string forecast_headline(const RequestForecast& forecast) {
    const RequestRange requests = forecast.total();
    std::string text = "Voraussichtlich " + part_text(requests, "Anfrage", "Anfragen") +
                       "; heute frei: " + german_count(forecast.free_today());
    if (requests.min > 0 || !requests.max || *requests.max > 0) {
        const RequestRange days = forecast.days();
        if (!days.max) {
            text += "; mindestens " + german_count(days.min) + (days.min == 1 ? " Tag" : " Tage");
        } else {
            text += "; etwa " + part_text(days, "Tag", "Tage");
        }
    }
    return text;
}

std::vector<std::string> forecast_lines(const RequestForecast& forecast) {
    std::vector<std::string> lines{forecast_headline(forecast)};
    std::vector<std::string> parts;
    parts.push_back(
        part_text(range(forecast.lookups, forecast.lookups), "Berichtsabfrage", "Berichtsabfragen"));
    if (forecast.uploads.max != 0) {
        std::string uploads = part_text(forecast.uploads, "Upload", "Uploads");
        if (forecast.upload_addresses.max != 0) {
            uploads += " (davon " + range_text(forecast.upload_addresses) +
                       " mit Upload-Adresse, je eine "
                       "Anfrage mehr)";
        }
        parts.push_back(uploads);
    }
    if (forecast.reanalyses > 0) {
        parts.push_back(
            part_text(range(forecast.reanalyses, forecast.reanalyses), "Neuanalyse", "Neuanalysen"));
    }
    if (forecast.analysis_polls.max != 0) {
        parts.push_back(part_text(forecast.analysis_polls, "Analyseabfrage", "Analyseabfragen"));
        parts.push_back(part_text(forecast.reports_after_analysis, "Bericht nach der Analyse",
                                  "Berichte nach der Analyse"));
    }
    std::string breakdown = "Davon: ";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        breakdown += (i == 0 ? "" : ", ") + parts[i];
    }
    breakdown += ". " + german_count(static_cast<long long>(forecast.files)) + " eindeutige Dateien, davon " +
                 german_count(static_cast<long long>(forecast.without_request)) +
                 " ohne Anfrage; heute gezählt: " + german_count(forecast.counted_today) + ", Stopp bei " +
                 german_count(forecast.daily_limit) + " Anfragen je UTC-Tag.";
    lines.push_back(breakdown);
    lines.insert(lines.end(), forecast.notes.begin(), forecast.notes.end());
    return lines;
}

std::string forecast_comparison(const RequestForecast& forecast, long long sent) {
    return "Anfragen dieses Laufs: " + german_count(sent) +
           "; vorhergesagt: " + range_text(forecast.total()) + ".";
}

Json forecast_payload(const RequestForecast& forecast) {
    Json payload = Json::object();
    payload["message"] = forecast_headline(forecast);
    payload["requests"] = range_payload(forecast.total());
    payload["free_today"] = forecast.free_today();
    payload["counted_today"] = forecast.counted_today;
    payload["daily_limit"] = forecast.daily_limit;
    payload["days"] = range_payload(forecast.days());
    payload["files"] = forecast.files;
    payload["without_request"] = forecast.without_request;
    payload["lookups"] = forecast.lookups;
    payload["uploads"] = range_payload(forecast.uploads);
    payload["upload_addresses"] = range_payload(forecast.upload_addresses);
    payload["reanalyses"] = forecast.reanalyses;
    payload["analysis_polls"] = range_payload(forecast.analysis_polls);
    payload["reports_after_analysis"] = range_payload(forecast.reports_after_analysis);
    payload["complete"] = forecast.complete;
    payload["notes"] = forecast.notes;
    return payload;
}

}  // namespace mcd::core
