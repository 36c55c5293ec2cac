#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/release_gate/allow_list.h"
#include "core/release_gate/gate_rules.h"
#include "core/service/models.h"
#include "core/tracking/tracked_entry.h"

namespace mcd::core {

struct FolderRunResult;
struct WebsiteRunResult;
struct RunChanges;
class ReportTracker;

// The exit status of a run whose result a --fail-on rule refuses ("Freigabe verweigert").
inline constexpr int RELEASE_REFUSED_STATUS = 6;

// One distinct file of a run as the release gate sees it.
struct GateFile {
    std::string sha256;
    std::vector<std::string> places;  // paths relative to the root ("/" as separator), or addresses
    std::string status;               // the record's status: clean, warning, unknown, error, …
    std::size_t engines = 0;          // engines that answered
    std::vector<EngineResult> detections;
    std::string permalink;  // the file's page at the service; empty without a report
};

std::vector<GateFile> folder_gate_files(const FolderRunResult& result);
// Places are the addresses relative to the scanned address where they lie below it.
std::vector<GateFile> website_gate_files(const WebsiteRunResult& result);

// What the gate is asked to decide with.
struct GatePolicy {
    std::vector<GateRule> rules;
    std::vector<AllowEntry> allow;
    std::vector<std::string> major_vendors = default_major_vendors();
    std::string today;                    // "YYYY-MM-DD" (UTC): allow entries up to this day hold
    const RunChanges* changes = nullptr;  // for "new": the changes since the previous completed run
    ReportTracker* tracker = nullptr;     // for allow entries tied to a report
};

// One detecting engine of a file and what the gate made of it.
struct GateDetection {
    EngineResult engine;
    std::vector<std::string> rules;       // the rules it trips (empty: it passes or is allowed)
    std::optional<AllowEntry> allowed;    // the entry that holds for it
    std::optional<AllowEntry> lapsed;     // a matching entry that no longer holds
    std::string lapse_reason;             // why: "abgelaufen am …", "Meldung nicht offen (…)"
    std::optional<TrackedEntry> tracked;  // the followed report of this file × engine, when the policy has
                                          // a tracker that knows it
};

struct GateFileVerdict {
    GateFile file;
    std::vector<GateDetection> detections;
    std::vector<std::string> rules;  // every rule the file trips, in the policy's order
    bool trips() const { return !rules.empty(); }
};

struct GateVerdict {
    std::vector<GateFileVerdict> files;      // in the run's order
    std::vector<std::string> tripped_rules;  // distinct, in the policy's order
    bool first_run = false;                  // "new" had no previous run: every detection counted as new

    bool refused() const { return !tripped_rules.empty(); }
    // German lines after the run's output: the verdict, each refusing file with its rules and engines,
    // the allowances that held and those that lapsed.
    std::vector<std::string> lines() const;
    // "release_gate": {"refused", "rules", "files": [{"path", "sha256", "rules", "engines"}], "allowed",
    // "lapsed"}.
    nlohmann::ordered_json as_json() const;
};

GateVerdict evaluate_release_gate(const std::vector<GateFile>& files, const GatePolicy& policy);

// "2026-12-31" for the UTC day of `moment`.
std::string utc_day(std::chrono::system_clock::time_point moment);

}  // namespace mcd::core
