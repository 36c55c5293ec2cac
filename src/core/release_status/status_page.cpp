#include "core/release_status/status_page.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "core/release_gate/release_reports.h"
#include "core/support/json_file.h"
#include "core/support/text.h"
#include "core/vendor/contacts.h"

namespace mcd::core {

namespace fs = std::filesystem;

namespace {

// "2027-01-02T10:00:00.000000+01:00" → "02.01.2027"; other texts as they are.
std::string day_of(const std::string& iso) {
    if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-') {
        return iso.empty() ? "–" : iso;
    }
    return iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4);
}

std::string first_place(const GateFile& file) {
    return file.places.empty() ? file.sha256 : file.places.front();
}

struct EngineRow {
    std::string engine;
    std::string vendor;
    std::string verdict;  // now; empty when the engine no longer detects the file
    std::string state;
    std::string detected;
    std::string sent;
    std::string cleared;
    std::string days;
};

std::string event_day(const TrackedEntry& entry, std::string_view kind, bool last) {
    std::string found;
    for (const TrackingEvent& event : entry.events) {
        if (event.kind == kind) {
            found = event.at;
            if (!last) {
                break;
            }
        }
    }
    return found.empty() ? "–" : day_of(found);
}

std::vector<EngineRow> engine_rows(const GateFile& file, const std::vector<TrackedEntry>& entries,
                                   support::TimePoint now) {
    std::vector<EngineRow> rows;
    const auto tracked = [&](const std::string& engine) -> const TrackedEntry* {
        for (const TrackedEntry& entry : entries) {
            if (entry.sha256 == file.sha256 && support::casefold(entry.engine) == support::casefold(engine)) {
                return &entry;
            }
        }
        return nullptr;
    };
    const auto fill = [&](EngineRow& row, const TrackedEntry* entry) {
        if (entry == nullptr) {
            row.state = std::string(EVENT_DETECTED);
            row.detected = row.sent = row.cleared = row.days = "–";
            return;
        }
        row.state = entry->state();
        row.detected = event_day(*entry, EVENT_DETECTED, false);
        row.sent = entry->last_sent() != nullptr ? day_of(entry->last_sent()->at) : "–";
        row.cleared = row.state == EVENT_CLEARED ? event_day(*entry, EVENT_CLEARED, true) : "–";
        if (const auto cleared = entry->days_to_clear(); cleared && row.state == EVENT_CLEARED) {
            row.days = "bereinigt nach " + days_text(*cleared);
        } else if (const auto since = entry->days_since_sent(now)) {
            row.days = days_text(*since) + " seit dem Senden";
        } else {
            row.days = "–";
        }
    };
    for (const EngineResult& detection : file.detections) {
        EngineRow row;
        row.engine = detection.engine;
        row.vendor = contact_for(detection.engine).display_name;
        row.verdict = detection.result.empty() ? detection.category_de() : detection.result;
        fill(row, tracked(detection.engine));
        rows.push_back(std::move(row));
    }
    // Engines the tracker follows that no longer detect the file (cleared ones belong in release notes).
    for (const TrackedEntry& entry : entries) {
        if (entry.sha256 != file.sha256) {
            continue;
        }
        const bool listed = std::any_of(rows.begin(), rows.end(), [&](const EngineRow& row) {
            return support::casefold(row.engine) == support::casefold(entry.engine);
        });
        if (!listed) {
            EngineRow row;
            row.engine = entry.engine;
            row.vendor = entry.vendor;
            fill(row, &entry);
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::string detections_text(const GateFile& file) {
    if (file.engines == 0) {
        // Without the number of engines that answered (the tracker alone knows only those it follows).
        return file.detections.empty() ? std::string("kein Ergebnis")
                                       : std::to_string(file.detections.size());
    }
    return std::to_string(file.detections.size()) + "/" + std::to_string(file.engines);
}

std::string markdown_block(const StatusPageInput& input) {
    std::string text = std::string(SUMMARY_BEGIN) + "\n";
    std::size_t flagged = 0;
    for (const GateFile& file : input.files) {
        flagged += file.detections.empty() ? 0U : 1U;
    }
    text += "## Erkennungsstatus: " + support::markdown_cell(input.target) + "\n\n";
    text += "Stand " + support::format_local(input.now, "%d.%m.%Y, %H:%M") + ": " +
            std::to_string(input.files.size()) + (input.files.size() == 1 ? " Datei, " : " Dateien, ") +
            std::to_string(flagged) + " mit Erkennungen.\n\n";
    text += "| Datei | SHA-256 | Erkennungen |\n|---|---|---|\n";
    for (const GateFile& file : input.files) {
        text += "| " + support::markdown_cell(first_place(file)) + " | `" + file.sha256 + "` | " +
                detections_text(file) + " |\n";
    }
    for (const GateFile& file : input.files) {
        const std::vector<EngineRow> rows = engine_rows(file, input.entries, input.now);
        if (rows.empty()) {
            continue;
        }
        text += "\n### " + support::markdown_cell(first_place(file)) + "\n\n";
        text += "| Engine | Hersteller | Erkennung | Stand | erkannt | gesendet | bereinigt | Tage |\n";
        text += "|---|---|---|---|---|---|---|---|\n";
        for (const EngineRow& row : rows) {
            text += "| " + support::markdown_cell(row.engine) + " | " + support::markdown_cell(row.vendor) +
                    " | " + (row.verdict.empty() ? std::string("–") : support::markdown_cell(row.verdict)) +
                    " | " + row.state + " | " + row.detected + " | " + row.sent + " | " + row.cleared +
                    " | " + row.days + " |\n";
        }
    }
    text += std::string(SUMMARY_END) + "\n";
    return text;
}

std::string html_block(const StatusPageInput& input) {
    std::string text = std::string(SUMMARY_BEGIN) + "\n";
    std::size_t flagged = 0;
    for (const GateFile& file : input.files) {
        flagged += file.detections.empty() ? 0U : 1U;
    }
    text += "<section class=\"merlicon-desk-status\">\n";
    text += "<h2>Erkennungsstatus: " + support::xml_escaped(input.target) + "</h2>\n";
    text += "<p>Stand " + support::format_local(input.now, "%d.%m.%Y, %H:%M") + ": " +
            std::to_string(input.files.size()) + (input.files.size() == 1 ? " Datei, " : " Dateien, ") +
            std::to_string(flagged) + " mit Erkennungen.</p>\n";
    text += "<table>\n<tr><th>Datei</th><th>SHA-256</th><th>Erkennungen</th></tr>\n";
    for (const GateFile& file : input.files) {
        text += "<tr><td>" + support::xml_escaped(first_place(file)) + "</td><td><code>" + file.sha256 +
                "</code></td><td>" + detections_text(file) + "</td></tr>\n";
    }
    text += "</table>\n";
    for (const GateFile& file : input.files) {
        const std::vector<EngineRow> rows = engine_rows(file, input.entries, input.now);
        if (rows.empty()) {
            continue;
        }
        text += "<h3>" + support::xml_escaped(first_place(file)) + "</h3>\n<table>\n";
        text +=
            "<tr><th>Engine</th><th>Hersteller</th><th>Erkennung</th><th>Stand</th><th>erkannt</th>"
            "<th>gesendet</th><th>bereinigt</th><th>Tage</th></tr>\n";
        for (const EngineRow& row : rows) {
            text += "<tr><td>" + support::xml_escaped(row.engine) + "</td><td>" +
                    support::xml_escaped(row.vendor) + "</td><td>" +
                    (row.verdict.empty() ? std::string("–") : support::xml_escaped(row.verdict)) +
                    "</td><td>" + support::xml_escaped(row.state) + "</td><td>" + row.detected + "</td><td>" +
                    row.sent + "</td><td>" + row.cleared + "</td><td>" + row.days + "</td></tr>\n";
        }
        text += "</table>\n";
    }
    text += "</section>\n";
    text += std::string(SUMMARY_END) + "\n";
    return text;
}

}  // namespace

std::optional<StatusPageFormat> status_page_format(const fs::path& page) {
    const std::string extension = support::casefold(support::path_to_utf8(page.extension()));
    if (extension == ".md" || extension == ".markdown") {
        return StatusPageFormat::markdown;
    }
    if (extension == ".html" || extension == ".htm") {
        return StatusPageFormat::html;
    }
    return std::nullopt;
}

std::string status_block(const StatusPageInput& input, StatusPageFormat format) {
    return format == StatusPageFormat::html ? html_block(input) : markdown_block(input);
}

std::string merged_status_page(std::string_view page, std::string_view block, StatusPageFormat format) {
    const bool marked = page.find(SUMMARY_BEGIN) != std::string_view::npos &&
                        page.find(SUMMARY_END, page.find(SUMMARY_BEGIN)) != std::string_view::npos;
    if (format == StatusPageFormat::html && !marked) {
        if (page.find_first_not_of(" \t\r\n") == std::string_view::npos) {
            std::string text =
                "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
                "<title>Erkennungsstatus</title>\n</head>\n<body>\n";
            text += block;
            text += "</body>\n</html>\n";
            return text;
        }
        const std::size_t body_end = page.rfind("</body>");
        if (body_end != std::string_view::npos) {
            return std::string(page.substr(0, body_end)) + std::string(block) +
                   std::string(page.substr(body_end));
        }
    }
    return replace_marked_block(page, block);
}

void write_status_page(const fs::path& page, const StatusPageInput& input) {
    const auto format = status_page_format(page);
    if (!format) {
        throw std::invalid_argument("Die Statusseite " + support::path_to_utf8(page) +
                                    " muss auf .md oder .html enden.");
    }
    std::error_code ec;
    const bool exists = fs::exists(page, ec);
    const std::optional<std::string> before = support::read_text_file(page);
    // A page that is there but cannot be read is never replaced by a page of ours alone.
    if (exists && !before) {
        throw std::runtime_error("Die Statusseite " + support::path_to_utf8(page) + " ist nicht lesbar.");
    }
    support::write_file_atomic(
        page, merged_status_page(before.value_or(std::string()), status_block(input, *format), *format));
}

}  // namespace mcd::core
