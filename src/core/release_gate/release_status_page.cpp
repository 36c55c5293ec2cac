#include "core/release_gate/release_status_page.h"

#include <vector>

#include "core/release_gate/release_reports.h"
#include "core/support/text.h"

namespace mcd::core {

namespace {

constexpr const char* NONE = "–";

// A table cell: "|" and line breaks would end it.
std::string cell(std::string_view text) {
    std::string out = support::markdown_cell(text);
    return out.empty() ? std::string(NONE) : out;
}

std::string row(const std::vector<std::string>& cells) {
    std::string text = "|";
    for (const std::string& value : cells) {
        text += ' ';
        text += cell(value);
        text += " |";
    }
    text += '\n';
    return text;
}

std::string first_place(const GateFile& file) {
    return file.places.empty() ? file.sha256 : file.places.front();
}

bool listed(const GateFileVerdict& file) {
    return !file.detections.empty() || file.file.status == "unknown" || file.file.status == "error";
}

std::string file_verdict(const GateFileVerdict& file) {
    if (file.trips()) {
        return "verweigert (" + support::joined(file.rules) + ")";
    }
    if (file.file.status == "unknown") {
        return "unbekannt";
    }
    if (file.file.status == "error") {
        return "ohne Ergebnis";
    }
    return "ok";
}

std::string detection_verdict(const GateDetection& detection) {
    if (!detection.rules.empty()) {
        std::string text = "verweigert (" + support::joined(detection.rules) + ")";
        if (detection.lapsed) {
            text += "; Freigabe erloschen: " + detection.lapse_reason;
        }
        return text;
    }
    if (detection.allowed) {
        return "erlaubt bis " + detection.allowed->until + ": " + detection.allowed->reason;
    }
    if (detection.lapsed) {
        return "Warnung; Freigabe erloschen: " + detection.lapse_reason;
    }
    return "Warnung";
}

// The day of a saved moment ("2027-01-02T16:20:00+01:00" → "2027-01-02").
std::string day_of(const std::string& at) {
    return at.size() >= 10 ? at.substr(0, 10) : at;
}

std::string report_state(const TrackedEntry& entry) {
    std::string state = entry.state();
    if (const TrackingEvent* sent = entry.last_sent(); sent != nullptr && state == EVENT_SENT) {
        std::vector<std::string> parts;
        if (!sent->channel.empty()) {
            parts.push_back(sent->channel);
        }
        if (!sent->ticket.empty()) {
            parts.push_back(sent->ticket);
        }
        if (!parts.empty()) {
            state += " (" + support::joined(parts) + ")";
        }
    }
    return state;
}

// The day the report's detection was last read as cleared after its sending ("" when it was not).
std::string cleared_day(const TrackedEntry& entry) {
    const TrackingEvent* sent = entry.last_sent();
    std::string day;
    for (auto event = entry.events.rbegin(); event != entry.events.rend() && &*event != sent; ++event) {
        if (event->kind == EVENT_CLEARED) {
            day = day_of(event->at);
        }
    }
    return sent == nullptr ? std::string() : day;
}

std::string report_days(const TrackedEntry& entry, support::TimePoint now) {
    if (entry.is_open()) {
        if (const auto days = entry.days_since_sent(now)) {
            return days_text(*days) + " seit dem Senden";
        }
    } else if (const auto days = entry.days_to_clear()) {
        return days_text(*days) + " bis bereinigt";
    }
    return NONE;
}

}  // namespace

std::string release_status_markdown(const GateVerdict& verdict, std::string_view target,
                                    support::TimePoint now) {
    std::string text(SUMMARY_BEGIN);
    text += "\n**Freigabe: ";
    if (verdict.refused()) {
        const std::size_t count = verdict.tripped_rules.size();
        text += "verweigert – " + std::to_string(count) + (count == 1 ? " Regel" : " Regeln") + "** (" +
                support::joined(verdict.tripped_rules) + ")";
    } else {
        text += "erteilt**";
    }
    text +=
        " · Ziel: " + cell(target) + " · Stand: " + support::format_utc(now, "%Y-%m-%d %H:%M") + " UTC\n\n";

    text += "| Datei | SHA-256 | Erkennungen | Freigabe |\n|---|---|---|---|\n";
    std::size_t rows = 0;
    for (const GateFileVerdict& file : verdict.files) {
        if (!listed(file)) {
            continue;
        }
        ++rows;
        const std::string counts = file.file.engines == 0 ? std::string(NONE)
                                                          : std::to_string(file.detections.size()) + "/" +
                                                                std::to_string(file.file.engines);
        text += row({first_place(file.file), file.file.sha256.empty() ? "" : "`" + file.file.sha256 + "`",
                     counts, file_verdict(file)});
    }
    if (rows == 0) {
        text += row({"", "", "0", "ok"});
    }

    for (const GateFileVerdict& file : verdict.files) {
        if (file.detections.empty()) {
            continue;
        }
        text += "\n**" + cell(first_place(file.file)) + "**\n\n";
        text +=
            "| Engine | Ergebnis | Freigabe | Meldung | Erkannt am | Gesendet am | Bereinigt am | Tage |\n"
            "|---|---|---|---|---|---|---|---|\n";
        for (const GateDetection& detection : file.detections) {
            std::vector<std::string> cells = {detection.engine.engine, detection.engine.result,
                                              detection_verdict(detection)};
            if (detection.tracked) {
                const TrackedEntry& entry = *detection.tracked;
                const TrackingEvent* sent = entry.last_sent();
                cells.push_back(report_state(entry));
                cells.push_back(entry.events.empty() ? "" : day_of(entry.events.front().at));
                cells.push_back(sent == nullptr ? "" : day_of(sent->at));
                cells.push_back(cleared_day(entry));
                cells.push_back(report_days(entry, now));
            } else {
                cells.insert(cells.end(), {"nicht verfolgt", "", "", "", ""});
            }
            text += row(cells);
        }
    }
    text += SUMMARY_END;
    text += '\n';
    return text;
}

}  // namespace mcd::core
