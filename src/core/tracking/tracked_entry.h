#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/support/time_text.h"

namespace mcd::core {

using Json = nlohmann::ordered_json;

// The events of a tracked detection, as the files and the views name them.
inline constexpr std::string_view EVENT_DETECTED = "erkannt";
inline constexpr std::string_view EVENT_PREPARED = "vorbereitet";
inline constexpr std::string_view EVENT_SENT = "gesendet";
inline constexpr std::string_view EVENT_CLEARED = "bereinigt";
inline constexpr std::string_view EVENT_DETECTED_AGAIN = "erneut erkannt";
inline constexpr std::string_view EVENT_NO_RESPONSE = "keine Reaktion";

// How the user sent a report; the first is the default.
inline constexpr std::array<std::string_view, 3> SEND_CHANNELS = {"E-Mail", "Formular", "Portal"};

// A report that was sent this many days ago and is still detected waits for a reply in vain.
inline constexpr int NO_RESPONSE_DAYS = 14;

// One dated change of a tracked detection.
struct TrackingEvent {
    std::string kind;                             // one of the EVENT_ texts
    std::string at;                               // local time of the change (ISO 8601 with offset)
    std::optional<long long> last_analysis_date;  // the service's analysis the change was read from
    std::string detection;                        // "erkannt", "erneut erkannt": the verdict
    std::string channel;                          // "gesendet": E-Mail, Formular or Portal
    std::string ticket;                           // "gesendet": the vendor's ticket number, if any
    std::string note;                             // "gesendet": the user's note, if any

    Json as_dict() const;
    static TrackingEvent from_dict(const Json& payload);
};

// One file × engine: a detection from its first sighting to its end.
struct TrackedEntry {
    std::string sha256;
    std::string display_name;
    std::vector<std::string> paths;
    std::string engine;
    std::string vendor;
    std::string first_detection;
    std::vector<TrackingEvent> events;  // oldest first

    // The kind of the last event ("erkannt" for an entry without events).
    std::string state() const;
    // The last "gesendet" event; null when the report was never sent.
    const TrackingEvent* last_sent() const;
    // Sent and not cleared since: the entries that rechecks follow.
    bool is_open() const;
    // Whole and fractional days since the last "gesendet"; nothing when never sent.
    std::optional<double> days_since_sent(support::TimePoint now) const;
    // Days from the last "gesendet" to the "bereinigt" after it, counted to the analysis that showed the
    // file clean when the service dated it after the sending (else to when the program read it).
    std::optional<double> days_to_clear() const;
};

// One answer of the service for a tracked file: which of its tracked engines detected it. The views draw
// their timeline (engine × date) from these.
struct TrackedCheck {
    std::string at;
    std::optional<long long> last_analysis_date;
    std::vector<std::string> detected;
    std::vector<std::string> clean;
};

// A tracked file with its entries.
struct TrackedFile {
    std::string sha256;
    std::string display_name;
    std::vector<std::string> paths;
    std::string last_checked_at;                  // the last answer the program read for it
    std::optional<long long> last_analysis_date;  // of that answer
    std::string reanalysis_requested_at;          // the last reanalysis a recheck asked for
    std::vector<TrackedCheck> checks;             // oldest first, the last ones only
    std::vector<TrackedEntry> entries;
};

// The median days from sending to clearing per vendor, over every cleared entry that had been sent.
struct VendorClearing {
    std::string vendor;
    std::size_t cleared = 0;
    double median_days = 0;
};
std::vector<VendorClearing> median_days_to_clear(const std::vector<TrackedEntry>& entries);

// "5", "4,5": days as the texts show them, with at most one decimal and a decimal comma.
std::string days_text(double days);

}  // namespace mcd::core
