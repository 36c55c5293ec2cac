#include "core/release_gate/release_gate.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/folder_workflow/run_records.h"
#include "core/support/text.h"
#include "core/tracking/report_tracker.h"
#include "core/tracking/run_changes.h"
#include "core/website_workflow/run_records.h"

namespace mcd::core {

namespace fs = std::filesystem;

namespace {

std::string relative_place(const fs::path& path, const fs::path& root) {
    const fs::path relative = path.lexically_relative(root);
    const fs::path shown = relative.empty() || *relative.begin() == ".." ? path : relative;
    std::string text = support::path_to_utf8(shown);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string percent_text(double value) {
    std::string text = std::to_string(std::round(value * 10) / 10);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

// Why a matching allow entry does not hold, or empty when it does.
std::string lapse_of(const AllowEntry& entry, const std::string& engine, const GatePolicy& policy) {
    if (!policy.today.empty() && entry.until < policy.today) {
        return "abgelaufen am " + entry.until;
    }
    if (entry.report.empty()) {
        return {};
    }
    if (policy.tracker == nullptr) {
        return "Meldung nicht prüfbar";
    }
    const auto tracked = policy.tracker->file(entry.report);
    if (tracked) {
        for (const TrackedEntry& tracked_entry : tracked->entries) {
            if (support::casefold(tracked_entry.engine) == support::casefold(engine)) {
                return tracked_entry.is_open()
                           ? std::string()
                           : "Meldung nicht offen (Zustand „" + tracked_entry.state() + "“)";
            }
        }
    }
    return "keine verfolgte Meldung für " + engine;
}

const FileChanges* changes_of(const RunChanges* changes, const std::string& sha256) {
    if (changes == nullptr) {
        return nullptr;
    }
    for (const FileChanges& file : changes->files) {
        if (file.sha256 == sha256) {
            return &file;
        }
    }
    return nullptr;
}

}  // namespace

std::vector<GateFile> folder_gate_files(const FolderRunResult& result) {
    std::vector<GateFile> files;
    for (const FolderFileResult& record : result.records) {
        GateFile file;
        file.sha256 = record.sha256();
        for (const fs::path& path : record.paths) {
            file.places.push_back(relative_place(path, result.root));
        }
        file.status = std::string(record.status.word());
        if (record.report) {
            file.engines = record.report->engine_count();
            file.detections = record.report->detections();
            file.permalink = record.report->permalink;
        }
        files.push_back(std::move(file));
    }
    return files;
}

std::vector<GateFile> website_gate_files(const WebsiteRunResult& result) {
    std::vector<GateFile> files;
    for (const WebsiteFileResult& record : result.records) {
        GateFile file;
        file.sha256 = record.sha256();
        for (std::string url : record.all_urls()) {
            if (url.size() > result.base_url.size() && url.rfind(result.base_url, 0) == 0) {
                url = url.substr(result.base_url.size());
            }
            file.places.push_back(url);
        }
        file.status = std::string(record.status.word());
        if (record.report) {
            file.engines = record.report->engine_count();
            file.detections = record.report->detections();
        }
        file.permalink = record.report_url();
        files.push_back(std::move(file));
    }
    return files;
}

GateVerdict evaluate_release_gate(const std::vector<GateFile>& files, const GatePolicy& policy) {
    GateVerdict verdict;
    const bool wants_new = std::any_of(policy.rules.begin(), policy.rules.end(), [](const GateRule& rule) {
        return rule.kind == GateRuleKind::new_detection;
    });
    verdict.first_run = wants_new && (policy.changes == nullptr || !policy.changes->has_baseline);
    std::vector<bool> tripped(policy.rules.size(), false);
    for (const GateFile& file : files) {
        GateFileVerdict result;
        result.file = file;
        std::size_t counted = 0;  // detections no allow entry holds for
        const std::optional<TrackedFile> tracked =
            policy.tracker != nullptr && !file.detections.empty() && !file.sha256.empty()
                ? policy.tracker->file(file.sha256)
                : std::nullopt;
        for (const EngineResult& engine : file.detections) {
            GateDetection detection;
            detection.engine = engine;
            if (tracked) {
                for (const TrackedEntry& entry : tracked->entries) {
                    if (support::casefold(entry.engine) == support::casefold(engine.engine)) {
                        detection.tracked = entry;
                        break;
                    }
                }
            }
            for (const AllowEntry& entry : policy.allow) {
                if (!entry.matches(file.sha256, file.places, engine.engine)) {
                    continue;
                }
                const std::string lapse = lapse_of(entry, engine.engine, policy);
                if (lapse.empty()) {
                    detection.allowed = entry;
                    break;
                }
                if (!detection.lapsed) {
                    detection.lapsed = entry;
                    detection.lapse_reason = lapse;
                }
            }
            if (!detection.allowed) {
                ++counted;
            }
            result.detections.push_back(std::move(detection));
        }
        const FileChanges* changes = changes_of(policy.changes, file.sha256);
        for (std::size_t r = 0; r < policy.rules.size(); ++r) {
            const GateRule& rule = policy.rules[r];
            bool file_trips = false;
            for (GateDetection& detection : result.detections) {
                if (detection.allowed) {
                    continue;
                }
                bool trips = false;
                switch (rule.kind) {
                    case GateRuleKind::any:
                        trips = true;
                        break;
                    case GateRuleKind::engines:
                        trips = static_cast<double>(counted) >= rule.value;
                        break;
                    case GateRuleKind::percent:
                        trips = file.engines > 0 &&
                                static_cast<double>(counted) * 100.0 / static_cast<double>(file.engines) >=
                                    rule.value;
                        break;
                    case GateRuleKind::major:
                        trips = is_major_vendor(detection.engine.engine, policy.major_vendors);
                        break;
                    case GateRuleKind::new_detection:
                        trips = verdict.first_run ||
                                (changes != nullptr &&
                                 std::find(changes->new_engines.begin(), changes->new_engines.end(),
                                           detection.engine.engine) != changes->new_engines.end());
                        break;
                    case GateRuleKind::unknown:
                        break;
                }
                if (trips) {
                    detection.rules.push_back(rule.text);
                    file_trips = true;
                }
            }
            if (rule.kind == GateRuleKind::unknown && file.status == "unknown") {
                file_trips = true;
            }
            if (file_trips) {
                result.rules.push_back(rule.text);
                tripped[r] = true;
            }
        }
        verdict.files.push_back(std::move(result));
    }
    for (std::size_t r = 0; r < policy.rules.size(); ++r) {
        if (tripped[r] && std::find(verdict.tripped_rules.begin(), verdict.tripped_rules.end(),
                                    policy.rules[r].text) == verdict.tripped_rules.end()) {
            verdict.tripped_rules.push_back(policy.rules[r].text);
        }
    }
    return verdict;
}

std::vector<std::string> GateVerdict::lines() const {
    std::vector<std::string> lines;
    if (refused()) {
        const std::size_t count = tripped_rules.size();
        lines.push_back("Freigabe: verweigert – " + std::to_string(count) +
                        (count == 1 ? " Regel" : " Regeln") + " (" + support::joined(tripped_rules) + ")");
    } else {
        lines.push_back("Freigabe: erteilt");
    }
    if (first_run) {
        lines.push_back(
            "  Regel new: kein früherer abgeschlossener Lauf dieses Ziels, jeder Fund gilt als neu.");
    }
    for (const GateFileVerdict& file : files) {
        if (!file.trips()) {
            continue;
        }
        const std::string place = file.file.places.empty() ? file.file.sha256 : file.file.places.front();
        if (file.file.status == "unknown" && file.file.detections.empty()) {
            lines.push_back("  " + place + ": unknown (VirusTotal unbekannt, nicht hochgeladen)");
            continue;
        }
        std::vector<std::string> engines;
        for (const GateDetection& detection : file.detections) {
            if (!detection.rules.empty()) {
                engines.push_back(detection.engine.engine);
            }
        }
        std::size_t counted = 0;
        for (const GateDetection& detection : file.detections) {
            counted += detection.allowed ? 0U : 1U;
        }
        const std::string share = file.file.engines == 0
                                      ? std::string()
                                      : ", " + std::to_string(counted) + "/" +
                                            std::to_string(file.file.engines) + " = " +
                                            percent_text(static_cast<double>(counted) * 100.0 /
                                                         static_cast<double>(file.file.engines)) +
                                            " %";
        lines.push_back("  " + place + ": " + support::joined(file.rules) + " (" + support::joined(engines) +
                        share + ")");
    }
    for (const GateFileVerdict& file : files) {
        const std::string place = file.file.places.empty() ? file.file.sha256 : file.file.places.front();
        for (const GateDetection& detection : file.detections) {
            if (detection.allowed) {
                lines.push_back("  erlaubt: " + place + " – " + detection.engine.engine + ": " +
                                detection.allowed->reason + " (bis " + detection.allowed->until + ", Zeile " +
                                std::to_string(detection.allowed->line) + ")");
            } else if (detection.lapsed) {
                lines.push_back("  Freigabe erloschen: " + place + " – " + detection.engine.engine + ": " +
                                detection.lapse_reason + " (Zeile " + std::to_string(detection.lapsed->line) +
                                ": " + detection.lapsed->reason + ")");
            }
        }
    }
    return lines;
}

nlohmann::ordered_json GateVerdict::as_json() const {
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    payload["refused"] = refused();
    payload["rules"] = tripped_rules;
    payload["first_run"] = first_run;
    nlohmann::ordered_json refusing = nlohmann::ordered_json::array();
    nlohmann::ordered_json allowed = nlohmann::ordered_json::array();
    nlohmann::ordered_json lapsed = nlohmann::ordered_json::array();
    for (const GateFileVerdict& file : files) {
        const std::string place = file.file.places.empty() ? std::string() : file.file.places.front();
        if (file.trips()) {
            std::vector<std::string> engines;
            for (const GateDetection& detection : file.detections) {
                if (!detection.rules.empty()) {
                    engines.push_back(detection.engine.engine);
                }
            }
            refusing.push_back(
                {{"path", place}, {"sha256", file.file.sha256}, {"rules", file.rules}, {"engines", engines}});
        }
        for (const GateDetection& detection : file.detections) {
            if (detection.allowed) {
                allowed.push_back({{"path", place},
                                   {"sha256", file.file.sha256},
                                   {"engine", detection.engine.engine},
                                   {"reason", detection.allowed->reason},
                                   {"until", detection.allowed->until},
                                   {"line", detection.allowed->line}});
            } else if (detection.lapsed) {
                lapsed.push_back({{"path", place},
                                  {"sha256", file.file.sha256},
                                  {"engine", detection.engine.engine},
                                  {"reason", detection.lapsed->reason},
                                  {"lapse", detection.lapse_reason},
                                  {"line", detection.lapsed->line}});
            }
        }
    }
    payload["files"] = std::move(refusing);
    payload["allowed"] = std::move(allowed);
    payload["lapsed"] = std::move(lapsed);
    return payload;
}

std::string utc_day(std::chrono::system_clock::time_point moment) {
    const auto day = std::chrono::floor<std::chrono::days>(moment);
    const std::chrono::year_month_day date{day};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

}  // namespace mcd::core
