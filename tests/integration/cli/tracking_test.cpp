// The report tracker through the built program: rechecks that survive a kill, marking a sending, the status
// list, and the changes between two folder runs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/service/models.h"
#include "core/single_file/hashing.h"
#include "core/support/clock.h"
#include "core/support/json_file.h"
#include "core/support/time_text.h"
#include "core/tracking/report_tracker.h"
#include "folder_test_env.h"

namespace mcd::testing {

namespace {

using ::testing::HasSubstr;

// The service's report of a file with one verdict per engine.
nlohmann::json report_body(const std::string& sha256, const std::string& name, long long analysis_date,
                           const std::map<std::string, std::string>& verdicts) {
    nlohmann::json results = nlohmann::json::object();
    for (const auto& [engine, category] : verdicts) {
        results[engine] = {
            {"category", category},
            {"engine_name", engine},
            {"method", "blacklist"},
            {"result", category == "malicious" ? nlohmann::json("Gen:Test") : nlohmann::json(nullptr)}};
    }
    return {{"data",
             {{"id", sha256},
              {"type", "file"},
              {"attributes",
               {{"sha256", sha256},
                {"meaningful_name", name},
                {"last_analysis_date", analysis_date},
                {"last_analysis_stats", nlohmann::json::object()},
                {"last_analysis_results", results}}}}}};
}

nlohmann::json answer_rule(const std::string& sha256, const nlohmann::json& body) {
    return {{"method", "GET"}, {"path", "/files/" + sha256 + "$"}, {"status", 200}, {"body", body}};
}

std::size_t requests_for(StandinProcess& standin, const std::string& path) {
    std::size_t count = 0;
    for (const auto& request : standin.requests()) {
        count += request["path"] == path ? 1u : 0u;
    }
    return count;
}

TEST(TrackingProgramTest, AKilledRecheckLosesNoEventAndRepeatsAtMostTheRequestInFlight) {
    TempDir dir;
    FolderWorld world(dir.path());
    const std::vector<std::string> names = {"a.exe", "b.exe", "c.exe"};
    std::vector<std::string> shas;
    for (const std::string& name : names) {
        shas.push_back(core::sha256_hex("MZ " + name));
    }
    // Eight days ago: each file was flagged by Avast and reported the same hour; the service analysed them
    // again after the reports, so the recheck reads their reports rather than asking for a reanalysis.
    const auto now = std::chrono::system_clock::now();
    support::VirtualClock past(now - std::chrono::hours(8 * 24));
    {
        core::ReportTracker tracker(world.data_dir() / "report-tracking.json", &past);
        for (std::size_t i = 0; i < shas.size(); ++i) {
            tracker.observe(core::FileReport::from_api(
                core::Json::parse(report_body(shas[i], names[i], support::to_unix_seconds(past.now()) + 7200,
                                              {{"Avast", "malicious"}})
                                      .dump())));
        }
        past.advance(3600);
        for (const std::string& sha : shas) {
            tracker.mark_sent(sha, "Avast", "Formular");
        }
    }
    // Today a and c are clean, b still flagged; b's answer is slow enough to be killed in flight.
    const long long today = support::to_unix_seconds(now) - 600;
    nlohmann::json answers = nlohmann::json::array(
        {answer_rule(shas[0], report_body(shas[0], "a.exe", today, {{"Avast", "undetected"}})),
         answer_rule(shas[1], report_body(shas[1], "b.exe", today, {{"Avast", "malicious"}})),
         answer_rule(shas[2], report_body(shas[2], "c.exe", today, {{"Avast", "undetected"}}))});
    nlohmann::json slow = answers;
    nlohmann::json delay = nlohmann::json::object();
    delay["path"] = "/files/" + shas[1] + "$";
    delay["delay_ms"] = 20000;
    slow.insert(slow.begin(), delay);
    support::write_json_file(world.faults_path(), slow);

    {
        RunningProgram program({"--recheck"}, world.env());
        bool in_flight = false;
        while (auto line = program.next_line(30000)) {
            if (line->find("[2/3] Nachprüfung: b.exe") != std::string::npos) {
                in_flight = true;
                break;
            }
        }
        ASSERT_TRUE(in_flight) << ::testing::PrintToString(program.lines());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        program.kill_now();
    }
    const auto after_kill = support::read_json_file(world.data_dir() / "report-tracking.json");
    ASSERT_TRUE(after_kill.has_value());
    {
        core::ReportTracker tracker(world.data_dir() / "report-tracking.json");
        const auto entries = tracker.entries();
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0].state(), "bereinigt");
        EXPECT_EQ(entries[1].state(), "gesendet");
        EXPECT_EQ(entries[2].state(), "gesendet");
    }

    support::write_json_file(world.faults_path(), answers);
    const ProcessResult rerun = world.run({"--recheck", "--json"});
    ASSERT_EQ(rerun.status, 0) << rerun.err;
    const auto payload = nlohmann::json::parse(rerun.out);
    EXPECT_EQ(payload["due"], 2);
    EXPECT_EQ(payload["requests"], 2);

    EXPECT_EQ(requests_for(world.standin(), "/api/v3/files/" + shas[0]), 1u);
    EXPECT_LE(requests_for(world.standin(), "/api/v3/files/" + shas[1]), 2u);
    EXPECT_GE(requests_for(world.standin(), "/api/v3/files/" + shas[1]), 1u);
    EXPECT_EQ(requests_for(world.standin(), "/api/v3/files/" + shas[2]), 1u);
    core::ReportTracker tracker(world.data_dir() / "report-tracking.json");
    const auto entries = tracker.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].state(), "bereinigt");
    EXPECT_EQ(entries[0].events.size(), 3u);  // erkannt, gesendet, bereinigt: nothing twice
    EXPECT_EQ(entries[1].state(), "gesendet");
    EXPECT_EQ(entries[2].state(), "bereinigt");

    // Everything read: the next recheck sends nothing and needs no key.
    auto env = world.env();
    env["VT_API_KEY"] = std::nullopt;
    const std::size_t before = world.standin().requests().size();
    ProcessOptions options;
    options.env = env;
    const ProcessResult idle = run_process(MCD_PROGRAM_PATH, {"--recheck"}, options);
    EXPECT_EQ(idle.status, 0) << idle.err;
    EXPECT_THAT(idle.out, HasSubstr("Keine Nachprüfung fällig"));
    EXPECT_EQ(world.standin().requests().size(), before);
}

TEST(TrackingProgramTest, FolderRunsFeedTheTrackerAndNameTheChangesOfANewRelease) {
    TempDir dir;
    FolderWorld world(dir.path());
    const fs::path root = dir.path() / "release";
    fs::create_directories(root / "bin");
    fs::copy_file(sample("flagged-tool.exe"), root / "bin" / "tool.exe");
    fs::copy_file(sample("flagged-tool.exe"), root / "setup.exe");
    ProcessResult first = world.run({"--folder", root.string(), "--json"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(nlohmann::json::parse(first.out)["changes"], nlohmann::json::array());

    // The next release: bin/tool.exe is a new build that the service flags differently once uploaded.
    fs::copy_file(sample("unknown-flagged.exe"), root / "bin" / "tool.exe",
                  fs::copy_options::overwrite_existing);
    ProcessResult second = world.run({"--folder", root.string(), "--allow-upload"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_THAT(second.out, HasSubstr("Änderungen seit dem Lauf vom "));
    EXPECT_THAT(second.out, HasSubstr("  Neu: bin/tool.exe – Kaspersky\n"));
    EXPECT_THAT(second.out, HasSubstr("  Bereinigt: bin/tool.exe – ESET-NOD32, Microsoft\n"));
    EXPECT_THAT(second.out, HasSubstr("  Weiterhin: setup.exe – ESET-NOD32, Microsoft\n"));
    EXPECT_LT(second.out.find("  Neu: "), second.out.find("  Weiterhin: "));
    EXPECT_LT(second.out.find("  Bereinigt: "), second.out.find("  Weiterhin: "));

    // The tracker heard every answer: both contents with their places.
    const ProcessResult status = world.run({"--reports-status", "--json"});
    ASSERT_EQ(status.status, 0) << status.err;
    const auto listed = nlohmann::json::parse(status.out);
    std::set<std::string> pairs;
    for (const auto& entry : listed["entries"]) {
        pairs.insert(entry["sha256"].get<std::string>().substr(0, 6) + " " +
                     entry["engine"].get<std::string>());
    }
    EXPECT_EQ(pairs, (std::set<std::string>{FLAGGED_SHA.substr(0, 6) + " ESET-NOD32",
                                            FLAGGED_SHA.substr(0, 6) + " Microsoft",
                                            UNKNOWN_FLAGGED_SHA.substr(0, 6) + " Kaspersky"}));

    const ProcessResult sent = world.run(
        {"--mark-sent", UNKNOWN_FLAGGED_SHA, "kaspersky", "--channel", "portal", "--ticket", "KL-77"});
    ASSERT_EQ(sent.status, 0) << sent.err;
    EXPECT_THAT(sent.out, HasSubstr("als gesendet eingetragen"));
    const ProcessResult text = world.run({"--reports-status"});
    EXPECT_THAT(text.out, HasSubstr("  Kaspersky: gesendet heute per Portal, Ticket KL-77"));
    const ProcessResult unknown = world.run({"--mark-sent", UNKNOWN_FLAGGED_SHA, "Sophos"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_THAT(unknown.err, HasSubstr("verzeichnet sind: Kaspersky."));
}

}  // namespace

}  // namespace mcd::testing
