#include "core/tracking/tracked_entry.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "core/service/models.h"

namespace mcd::core {

namespace {

constexpr double SECONDS_PER_DAY = 86400.0;

std::optional<long long> analysis_date_of(const Json& value) {
    if (value.is_number_integer()) {
        return value.get<long long>();
    }
    return std::nullopt;
}

std::optional<double> seconds_between(const std::string& from, const std::string& to) {
    const auto start = support::parse_iso(from);
    const auto end = support::parse_iso(to);
    if (!start || !end) {
        return std::nullopt;
    }
    return std::chrono::duration<double>(*end - *start).count();
}

}  // namespace

Json TrackingEvent::as_dict() const {
    Json payload = Json::object();
    payload["event"] = kind;
    payload["at"] = at;
    payload["last_analysis_date"] = last_analysis_date ? Json(*last_analysis_date) : Json(nullptr);
    if (!detection.empty()) {
        payload["detection"] = detection;
    }
    if (kind == EVENT_SENT) {
        payload["channel"] = channel;
        payload["ticket"] = ticket;
        payload["note"] = note;
    }
    return payload;
}

TrackingEvent TrackingEvent::from_dict(const Json& payload) {
    TrackingEvent event;
    event.kind = json_text(json_member(payload, "event"));
    event.at = json_text(json_member(payload, "at"));
    event.last_analysis_date = analysis_date_of(json_member(payload, "last_analysis_date"));
    event.detection = json_text(json_member(payload, "detection"));
    event.channel = json_text(json_member(payload, "channel"));
    event.ticket = json_text(json_member(payload, "ticket"));
    event.note = json_text(json_member(payload, "note"));
    return event;
}

std::string TrackedEntry::state() const {
    return events.empty() ? std::string(EVENT_DETECTED) : events.back().kind;
}

const TrackingEvent* TrackedEntry::last_sent() const {
    for (auto event = events.rbegin(); event != events.rend(); ++event) {
        if (event->kind == EVENT_SENT) {
            return &*event;
        }
    }
    return nullptr;
}

bool TrackedEntry::is_open() const {
    const std::string current = state();
    return current == EVENT_SENT || current == EVENT_NO_RESPONSE;
}

std::optional<double> TrackedEntry::days_since_sent(support::TimePoint now) const {
    const TrackingEvent* sent = last_sent();
    if (sent == nullptr) {
        return std::nullopt;
    }
    const auto at = support::parse_iso(sent->at);
    if (!at) {
        return std::nullopt;
    }
    return std::max(0.0, std::chrono::duration<double>(now - *at).count() / SECONDS_PER_DAY);
}

std::optional<double> TrackedEntry::days_to_clear() const {
    if (state() != EVENT_CLEARED) {
        return std::nullopt;
    }
    const TrackingEvent* sent = last_sent();
    if (sent == nullptr) {
        return std::nullopt;
    }
    const TrackingEvent& cleared = events.back();
    const auto sent_at = support::parse_iso(sent->at);
    if (cleared.last_analysis_date && sent_at) {
        const auto analysed = support::from_unix_seconds(*cleared.last_analysis_date);
        if (analysed >= *sent_at) {
            return std::chrono::duration<double>(analysed - *sent_at).count() / SECONDS_PER_DAY;
        }
    }
    const auto read = seconds_between(sent->at, cleared.at);
    if (!read) {
        return std::nullopt;
    }
    return std::max(0.0, *read / SECONDS_PER_DAY);
}

std::vector<VendorClearing> median_days_to_clear(const std::vector<TrackedEntry>& entries) {
    std::map<std::string, std::vector<double>> by_vendor;
    for (const TrackedEntry& entry : entries) {
        if (const auto days = entry.days_to_clear()) {
            by_vendor[entry.vendor].push_back(*days);
        }
    }
    std::vector<VendorClearing> result;
    for (auto& [vendor, days] : by_vendor) {
        std::sort(days.begin(), days.end());
        const std::size_t middle = days.size() / 2;
        VendorClearing clearing;
        clearing.vendor = vendor;
        clearing.cleared = days.size();
        clearing.median_days = days.size() % 2 == 1 ? days[middle] : (days[middle - 1] + days[middle]) / 2.0;
        result.push_back(clearing);
    }
    return result;
}

std::string days_text(double days) {
    const double tenths = std::round(days * 10.0);
    const auto whole = static_cast<long long>(tenths / 10.0);
    const auto fraction = static_cast<long long>(tenths) % 10;
    std::string text = std::to_string(whole);
    if (fraction != 0) {
        text += ',';  // not "," + number: GCC 12 warns falsely (-Wrestrict) in the release build
        text += std::to_string(fraction);
    }
    return text;
}

}  // namespace mcd::core
