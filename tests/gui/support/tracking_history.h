#pragma once

// A scripted history of reported detections, played through the stand-in on a virtual clock: day by day
// the stand-in answers each file's report as scripted (its fault rules), and the program's own client,
// tracker and rechecks read those answers. At the end the tracker holds one entry in every state:
//
//   tool.exe     Avast       sent on day 0, clean from day 5, read at the day-7 recheck   → "bereinigt"
//   tool.exe     Microsoft   sent on day 0 (ticket), still detecting at day 14           → "keine Reaktion"
//   setup.exe    Sophos      sent on day 1, clean on day 3, detecting again on day 10    → "erneut erkannt"
//   setup.exe    Kaspersky   its text copied on day 2                                     → "vorbereitet"
//   updater.exe  ESET        found on day 10, sent by portal on day 12, rechecked day 13  → "gesendet"
//   updater.exe  BitDefender found on day 13                                             → "erkannt"
//
// Window tests and screenshots open the window on the same data folder and clock afterwards.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/service/models.h"
#include "core/service/vt_client.h"
#include "core/support/clock.h"
#include "core/support/http.h"
#include "core/support/json_file.h"
#include "core/support/time_text.h"
#include "core/tracking/recheck.h"
#include "core/tracking/report_tracker.h"
#include "standin_process.h"

namespace mcd::gui::testing {

// engine → category ("malicious", "undetected")
using ScriptedVerdicts = std::map<std::string, std::string>;

// The body of the service's report of a file with one verdict per engine and the given analysis date.
inline nlohmann::json scripted_report(const std::string& sha256, const std::string& name,
                                      long long analysis_date, const ScriptedVerdicts& verdicts) {
    nlohmann::json results = nlohmann::json::object();
    nlohmann::json stats = {{"malicious", 0}, {"undetected", 0}};
    for (const auto& [engine, category] : verdicts) {
        const bool detects = category == "malicious";
        results[engine] = {
            {"category", category},
            {"engine_name", engine},
            {"engine_version", "1.0"},
            {"engine_update", "20270101"},
            {"method", "blacklist"},
            {"result", detects ? nlohmann::json("Gen:Variant." + engine) : nlohmann::json(nullptr)}};
        stats[category] = stats.value(category, 0) + 1;
    }
    return {{"data",
             {{"id", sha256},
              {"type", "file"},
              {"attributes",
               {{"sha256", sha256},
                {"meaningful_name", name},
                {"last_analysis_date", analysis_date},
                {"last_analysis_stats", stats},
                {"last_analysis_results", results}}}}}};
}

// Scripts the stand-in's answers to GET /files/{sha256} through its fault file (read at every request).
class ScriptedService {
  public:
    explicit ScriptedService(std::filesystem::path faults) : faults_(std::move(faults)) { write(); }

    // From now on the file's report carries these verdicts, analysed at `analysed`.
    void answer(const std::string& sha256, const std::string& name, support::TimePoint analysed,
                const ScriptedVerdicts& verdicts) {
        rules_[sha256] = {
            {"method", "GET"},
            {"path", "/files/" + sha256 + "$"},
            {"status", 200},
            {"body", scripted_report(sha256, name, support::to_unix_seconds(analysed), verdicts)}};
        // A reanalysis the rechecks ask for is accepted; the next scripted answer is its result.
        rules_[sha256 + "/analyse"] = {
            {"method", "POST"},
            {"path", "/files/" + sha256 + "/analyse$"},
            {"status", 200},
            {"body", {{"data", {{"type", "analysis"}, {"id", "scripted-" + sha256.substr(0, 8)}}}}}};
        write();
    }

    // The file's report requests get no answer until the client gives up or stops (release() ends it).
    void hold(const std::string& sha256) {
        held_.push_back(
            {{"method", "GET"}, {"path", "/files/" + sha256 + "$"}, {"hang", true}, {"hang_ms", 30000}});
        write();
    }
    void release() {
        held_.clear();
        write();
    }

  private:
    void write() const {
        nlohmann::json rules = nlohmann::json::array();
        for (const nlohmann::json& rule : held_) {
            rules.push_back(rule);
        }
        for (const auto& [sha, rule] : rules_) {
            rules.push_back(rule);
        }
        support::write_json_file(faults_, rules);
    }

    std::filesystem::path faults_;
    std::vector<nlohmann::json> held_;  // before the answers: the first matching rule wins
    std::map<std::string, nlohmann::json> rules_;
};

struct HistoryFile {
    std::string sha256;
    std::string name;
};

// The three files of the history.
inline const HistoryFile HISTORY_TOOL{std::string(64, 'a'), "tool.exe"};
inline const HistoryFile HISTORY_SETUP{std::string(64, 'b'), "setup.exe"};
inline const HistoryFile HISTORY_UPDATER{std::string(64, 'c'), "updater.exe"};
inline constexpr int HISTORY_DAYS = 15;  // the clock stands at day 15 afterwards

// Plays the history above against `standin`, which must have been started with `faults` as its fault
// file. `clock` starts at day 0 and ends at day 15; the tracker and the quota file lie in `data_dir`.
inline void play_tracking_history(const mcd::testing::StandinProcess& standin,
                                  const std::filesystem::path& faults, const std::filesystem::path& data_dir,
                                  support::VirtualClock& clock) {
    using std::chrono::hours;
    const support::TimePoint day0 = clock.now();
    const auto day = [&](int number, int hour = 0) { return day0 + hours(24 * number + hour); };
    const auto go_to = [&](int number, int hour = 0) { clock.set_now(day(number, hour)); };

    ScriptedService service(faults);
    auto tracker = std::make_shared<core::ReportTracker>(data_dir / "report-tracking.json", &clock);
    core::VirusTotalClientOptions options;
    support::HttpClientOptions http;
    http.ca_bundle = standin.ca_path();
    options.session = support::make_http_client(http);
    options.api_base = standin.base_url();
    options.min_interval_seconds = 0;
    options.clock = &clock;
    options.quota_state_path = data_dir / "vt-api-quota.json";
    options.on_report = core::tracking_observer(tracker);
    core::VirusTotalClient client(standin.api_key(), options);
    const auto recheck = [&] { core::run_recheck(client, *tracker, core::RecheckOptions{}); };
    const auto check = [&](const HistoryFile& file) {
        client.get_file_report(file.sha256);
        tracker->note_file(file.sha256, file.name, {"bin/" + file.name});
    };
    const auto prepared = [&](const HistoryFile& file, const std::string& engine) {
        core::LocalFileInfo local;
        local.path = "bin/" + file.name;
        local.sha256 = file.sha256;
        core::EngineResult detection;
        detection.engine = engine;
        detection.category = "malicious";
        detection.result = "Gen:Variant." + engine;
        tracker->mark_prepared(local, detection);
    };

    // Day 0: a check finds tool.exe and setup.exe flagged; both tool.exe reports go out the same day.
    service.answer(HISTORY_TOOL.sha256, HISTORY_TOOL.name, day(0, -2),
                   {{"Avast", "malicious"}, {"Microsoft", "malicious"}, {"ESET", "undetected"}});
    service.answer(HISTORY_SETUP.sha256, HISTORY_SETUP.name, day(0, -3),
                   {{"Sophos", "malicious"}, {"Kaspersky", "malicious"}, {"Avast", "undetected"}});
    go_to(0, 1);
    check(HISTORY_TOOL);
    check(HISTORY_SETUP);
    go_to(0, 3);
    tracker->mark_sent(HISTORY_TOOL.sha256, "Avast", "Formular");
    tracker->mark_sent(HISTORY_TOOL.sha256, "Microsoft", "E-Mail", "MS-20270107-4711",
                       "Vollständiger Bericht angehängt");
    // Day 1: setup.exe's Sophos report; the first recheck of tool.exe asks for a reanalysis, since the
    // service's last analysis is older than the reports.
    go_to(1, 4);
    tracker->mark_sent(HISTORY_SETUP.sha256, "Sophos", "Formular");
    recheck();
    // Day 2: the Kaspersky text is copied, not yet sent.
    go_to(2, 9);
    prepared(HISTORY_SETUP, "Kaspersky");
    // Day 3: the reanalysis of tool.exe is read (both still detect); Sophos has cleared setup.exe.
    service.answer(HISTORY_TOOL.sha256, HISTORY_TOOL.name, day(1, 6),
                   {{"Avast", "malicious"}, {"Microsoft", "malicious"}, {"ESET", "undetected"}});
    service.answer(HISTORY_SETUP.sha256, HISTORY_SETUP.name, day(3, 2),
                   {{"Sophos", "undetected"}, {"Kaspersky", "malicious"}, {"Avast", "undetected"}});
    go_to(3, 5);
    recheck();
    // Day 5: Avast clears tool.exe; nobody asks before the day-7 recheck.
    service.answer(HISTORY_TOOL.sha256, HISTORY_TOOL.name, day(5, 8),
                   {{"Avast", "undetected"}, {"Microsoft", "malicious"}, {"ESET", "undetected"}});
    go_to(7, 5);
    recheck();
    // Day 10: a folder run sees setup.exe flagged by Sophos again and updater.exe flagged by ESET.
    service.answer(HISTORY_SETUP.sha256, HISTORY_SETUP.name, day(10, 1),
                   {{"Sophos", "malicious"}, {"Kaspersky", "malicious"}, {"Avast", "undetected"}});
    service.answer(HISTORY_UPDATER.sha256, HISTORY_UPDATER.name, day(10, 1),
                   {{"ESET", "malicious"}, {"BitDefender", "undetected"}});
    go_to(10, 2);
    check(HISTORY_SETUP);
    check(HISTORY_UPDATER);
    // Day 12: the ESET report goes out through the vendor's portal.
    go_to(12, 3);
    tracker->mark_sent(HISTORY_UPDATER.sha256, "ESET", "Portal", "ESET-88231");
    // Day 13: a check finds BitDefender detecting updater.exe too; the first recheck of the ESET report
    // reads that analysis (made after the sending, so no reanalysis is needed): still detected.
    service.answer(HISTORY_UPDATER.sha256, HISTORY_UPDATER.name, day(13, 1),
                   {{"ESET", "malicious"}, {"BitDefender", "malicious"}});
    go_to(13, 2);
    check(HISTORY_UPDATER);
    go_to(13, 4);
    recheck();
    // Day 14: Microsoft still detects tool.exe two weeks after the report.
    service.answer(HISTORY_TOOL.sha256, HISTORY_TOOL.name, day(14, 1),
                   {{"Avast", "undetected"}, {"Microsoft", "malicious"}, {"ESET", "undetected"}});
    go_to(14, 4);
    recheck();
    go_to(HISTORY_DAYS, 2);
}

}  // namespace mcd::gui::testing
