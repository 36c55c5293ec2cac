// The release gate of --folder through the built program against the stand-in, whose reports carry 77
// engines: exit statuses and named reasons per rule, allow entries (held, expired, tied to a report that
// is not open), "new" against the previous run, unknown files, and the SARIF and JUnit files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>

#include "core/service/models.h"
#include "core/single_file/hashing.h"
#include "core/support/clock.h"
#include "core/tracking/report_tracker.h"
#include "folder_test_env.h"

namespace mcd::testing {

namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

// A day as the status page writes it.
#define DAY "[0-9]{4}-[0-9]{2}-[0-9]{2}"

// Engines of the 77-engine report that no rule calls major.
const std::vector<std::string> MINOR_ENGINES = {"Bkav",      "Cylance",    "MaxSecure", "DeepInstinct",
                                                "SecureAge", "Jiangmin",   "Zillya",    "VirIT",
                                                "Trapmine",  "Gridinsoft", "Kingsoft",  "Lionic"};

std::string content_of(const std::string& name) {
    return "MZ release gate sample " + name + "\n";
}

fs::path engine_template() {
    return fs::path(MCD_TEST_DATA_DIR) / "standin" / "file-report-77-engines.json";
}

// Every engine of the 77-engine report, clean but for the `minor` first minor engines and Microsoft.
nlohmann::json detections(std::size_t minor, bool major) {
    nlohmann::json engines = nlohmann::json::object();
    const auto report = nlohmann::json::parse(read_file(engine_template()));
    for (const auto& [name, result] : report["data"]["attributes"]["last_analysis_results"].items()) {
        engines[name] = "undetected";
    }
    for (std::size_t i = 0; i < minor; ++i) {
        engines[MINOR_ENGINES[i]] = {{"category", "malicious"}, {"result", "Gen.Suspicious"}};
    }
    if (major) {
        engines["Microsoft"] = {{"category", "malicious"}, {"result", "Trojan:Win32/Wacatac.B!ml"}};
    }
    return {{"engines", engines}};
}

// The analysis the stand-in's answer for "reported" is dated with; the tracker's earlier answers are older.
constexpr long long REPORTED_ANALYSIS_DATE = 1796860800;

// The samples: their names, what the stand-in answers for them.
std::map<std::string, nlohmann::json> samples() {
    nlohmann::json reported = detections(0, true);
    reported["last_analysis_date"] = REPORTED_ANALYSIS_DATE;
    return {
        {"clean", detections(0, false)}, {"minor", detections(1, false)},   {"major", detections(0, true)},
        {"three", detections(3, false)}, {"twelve", detections(12, false)}, {"unknown", {{"known", false}}},
        {"reported", reported}};
}

std::string sha_of(const std::string& name) {
    return core::sha256_hex(content_of(name));
}

class GateWorld {
  public:
    explicit GateWorld(const fs::path& base) : base_(base), standin_(start(base)) {
        fs::create_directories(base / "data");
    }

    ProcessResult run(const std::vector<std::string>& args) const {
        ProcessOptions options;
        options.env = {{"LOCALAPPDATA", (base_ / "local").string()},
                       {"MCD_DEV_RETRY_PAUSE", "0"},
                       {"MCD_DATA_DIR", (base_ / "data").string()},
                       {"MCD_VT_API_BASE", standin_.base_url()},
                       {"MCD_CA_BUNDLE", standin_.ca_path().string()},
                       {"MCD_DEV_MIN_INTERVAL", "0.02"},
                       {"VT_API_KEY", standin_.api_key()},
                       {"VIRUSTOTAL_API_KEY", std::nullopt},
                       {"VIRUS_TOTAL_API_KEY", std::nullopt}};
        return run_process(MCD_PROGRAM_PATH, args, options);
    }

    // A release folder holding the named samples as bin/NAME.exe.
    fs::path release(const std::string& folder, const std::vector<std::string>& names) const {
        const fs::path root = base_ / folder;
        for (const std::string& name : names) {
            write_file(root / "bin" / (name + ".exe"), content_of(name));
        }
        return root;
    }

    fs::path allow_file(const std::string& name, const std::string& text) const {
        write_file(base_ / name, text);
        return base_ / name;
    }

  private:
    static StandinProcess start(const fs::path& base) {
        nlohmann::json files = nlohmann::json::object();
        for (const auto& [name, answer] : samples()) {
            files[sha_of(name)] = answer;
        }
        write_file(base / "fixture.json", nlohmann::json({{"files", files}}).dump(2));
        return StandinProcess(
            MCD_STANDIN_PATH, base / "standin",
            StandinOptions()
                .with_fixture(base / "fixture.json")
                .with_arg("--engines")
                .with_arg("77")
                .with_arg("--engine-template")
                .with_arg(
                    (fs::path(MCD_TEST_DATA_DIR) / "standin" / "file-report-77-engines.json").string()));
    }

    fs::path base_;
    StandinProcess standin_;
};

struct GateCase {
    std::string name;
    std::vector<std::string> files;
    std::string rules;
    std::string allow;  // the allow file's text; empty: none
    int status;
    std::vector<std::string> lines;  // what the output must contain
    std::vector<std::string> absent = {};
};

const std::string POLICY = "engines:3,percent:15,major,unknown";

TEST(ReleaseGateProgramTest, EachRuleRefusesWithItsStatusAndNamesItsReasons) {
    TempDir dir;
    GateWorld world(dir.path());
    const std::string major_sha = sha_of("major");
    const std::vector<GateCase> cases = {
        {"clean", {"clean"}, POLICY, "", 0, {"Freigabe: erteilt"}, {"verweigert"}},
        {"one-minor", {"minor"}, POLICY, "", 0, {"Freigabe: erteilt"}, {"verweigert"}},
        {"one-minor-any",
         {"minor"},
         "any",
         "",
         6,
         {"Freigabe: verweigert – 1 Regel (any)", "  bin/minor.exe: any (Bkav, 1/77 = 1,3 %)"}},
        {"one-major",
         {"major", "clean"},
         POLICY,
         "",
         6,
         {"Freigabe: verweigert – 1 Regel (major)", "  bin/major.exe: major (Microsoft, 1/77 = 1,3 %)"},
         {"bin/clean.exe:"}},
        {"three-engines",
         {"three"},
         POLICY,
         "",
         6,
         {"Freigabe: verweigert – 1 Regel (engines:3)",
          "  bin/three.exe: engines:3 (Bkav, Cylance, MaxSecure, 3/77 = 3,9 %)"}},
        {"fifteen-percent",
         {"twelve"},
         "percent:15",
         "",
         6,
         {"Freigabe: verweigert – 1 Regel (percent:15)",
          "  bin/twelve.exe: percent:15 (Bkav, Cylance, DeepInstinct, Gridinsoft, Jiangmin, Kingsoft, "
          "Lionic, "
          "MaxSecure, SecureAge, Trapmine, VirIT, Zillya, 12/77 = 15,6 %)"}},
        {"sixteen-percent-passes", {"twelve"}, "percent:16", "", 0, {"Freigabe: erteilt"}},
        {"allowed",
         {"major"},
         POLICY,
         R"([{"sha256": ")" + major_sha +
             R"(", "engine": "microsoft", "reason": "ML-Fehlalarm, gemeldet", "until": "2099-12-31"}])",
         0,
         {"Freigabe: erteilt",
          "  erlaubt: bin/major.exe – Microsoft: ML-Fehlalarm, gemeldet (bis 2099-12-31, Zeile 1)"}},
        {"allowed-by-path",
         {"major"},
         POLICY,
         "[\n  {\"path\": \"**/major.exe\", \"engine\": \"*\", \"reason\": \"bekannt\", \"until\": "
         "\"2099-01-01\"}\n]",
         0,
         {"Freigabe: erteilt", "  erlaubt: bin/major.exe – Microsoft: bekannt (bis 2099-01-01, Zeile 2)"}},
        {"expired",
         {"major"},
         POLICY,
         "[\n  {\"path\": \"bin/other.exe\", \"engine\": \"*\", \"reason\": \"anders\", \"until\": "
         "\"2099-01-01\"},\n"
         "  {\"path\": \"bin/*.exe\", \"engine\": \"Microsoft\", \"reason\": \"alt\", \"until\": "
         "\"2020-01-31\"}\n]",
         6,
         {"Freigabe: verweigert – 1 Regel (major)",
          "  Freigabe erloschen: bin/major.exe – Microsoft: abgelaufen am 2020-01-31 (Zeile 3: alt)"}},
        {"report-not-open",
         {"major"},
         POLICY,
         R"([{"sha256": ")" + major_sha +
             R"(", "engine": "Microsoft", "reason": "gemeldet", "until": "2099-12-31", "report": ")" +
             major_sha + R"("}])",
         6,
         {"Freigabe: verweigert – 1 Regel (major)",
          "  Freigabe erloschen: bin/major.exe – Microsoft: Meldung nicht offen (Zustand „erkannt“) (Zeile "
          "1: gemeldet)"}},
        {"unknown",
         {"unknown", "clean"},
         POLICY,
         "",
         6,
         {"Freigabe: verweigert – 1 Regel (unknown)",
          "  bin/unknown.exe: unknown (VirusTotal unbekannt, nicht hochgeladen)"}},
        {"several",
         {"major", "three", "unknown"},
         POLICY,
         "",
         6,
         {"Freigabe: verweigert – 3 Regeln (engines:3, major, unknown)"}},
    };
    for (const GateCase& gate_case : cases) {
        SCOPED_TRACE(gate_case.name);
        const fs::path root = world.release(gate_case.name, gate_case.files);
        std::vector<std::string> args = {"--folder", root.string(), "--fail-on", gate_case.rules};
        if (!gate_case.allow.empty()) {
            args.push_back("--allow");
            args.push_back(world.allow_file(gate_case.name + ".allow.json", gate_case.allow).string());
        }
        const ProcessResult result = world.run(args);
        EXPECT_EQ(result.status, gate_case.status) << result.out << result.err;
        // The gate's lines follow the run's own output, which ends as always.
        EXPECT_LT(result.out.find("Laufstand: "), result.out.find("Freigabe: ")) << result.out;
        for (const std::string& line : gate_case.lines) {
            EXPECT_THAT(result.out, HasSubstr(line + "\n"));
        }
        for (const std::string& line : gate_case.absent) {
            EXPECT_THAT(result.out, Not(HasSubstr(line)));
        }
        // Without --fail-on the same run keeps its old status and prints no verdict.
        const ProcessResult plain = world.run({"--folder", root.string()});
        EXPECT_EQ(plain.status, 0) << plain.err;
        EXPECT_THAT(plain.out, Not(HasSubstr("Freigabe")));
    }
}

TEST(ReleaseGateProgramTest, AReportThatIsSentKeepsItsAllowanceAndJsonCarriesTheVerdict) {
    TempDir dir;
    GateWorld world(dir.path());
    const std::string sha = sha_of("major");
    const fs::path root = world.release("release", {"major"});
    const fs::path allow = world.allow_file(
        "allow.json",
        R"([{"sha256": ")" + sha +
            R"(", "engine": "Microsoft", "reason": "gemeldet", "until": "2099-12-31", "report": ")" + sha +
            R"("}])");
    const std::vector<std::string> args = {"--folder", root.string(),  "--fail-on", "major",
                                           "--allow",  allow.string(), "--json"};
    const ProcessResult before = world.run(args);
    EXPECT_EQ(before.status, 6) << before.err;
    const auto refused = nlohmann::json::parse(before.out)["release_gate"];
    EXPECT_EQ(refused["refused"], true);
    EXPECT_EQ(refused["rules"], nlohmann::json::array({"major"}));
    EXPECT_EQ(refused["files"][0]["path"], "bin/major.exe");
    EXPECT_EQ(refused["files"][0]["engines"], nlohmann::json::array({"Microsoft"}));
    EXPECT_EQ(refused["lapsed"][0]["lapse"], "Meldung nicht offen (Zustand „erkannt“)");

    ASSERT_EQ(world.run({"--mark-sent", sha, "Microsoft"}).status, 0);
    std::vector<std::string> with_page = args;
    with_page.insert(with_page.end(), {"--summary-md", (dir.path() / "status.md").string()});
    const ProcessResult after = world.run(with_page);
    EXPECT_EQ(after.status, 0) << after.err;
    // The status page shows the open report with its channel and the days since the sending.
    EXPECT_THAT(
        read_file(dir.path() / "status.md"),
        ContainsRegex("\\| Microsoft \\| Trojan:Win32/Wacatac\\.B!ml \\| erlaubt bis 2099-12-31: gemeldet "
                      "\\| gesendet \\(E-Mail\\) \\| " DAY " \\| " DAY " \\| – \\| 0 seit dem Senden \\|\n"));
    const auto allowed = nlohmann::json::parse(after.out)["release_gate"];
    EXPECT_EQ(allowed["refused"], false);
    EXPECT_EQ(allowed["allowed"][0]["engine"], "Microsoft");
    EXPECT_EQ(allowed["allowed"][0]["reason"], "gemeldet");
}

// An answer of the service for `sha256` in which only Microsoft's verdict matters.
core::FileReport microsoft_report(const std::string& sha256, long long analysis_date, bool detected) {
    nlohmann::json results = {
        {"Microsoft",
         {{"category", detected ? "malicious" : "undetected"},
          {"engine_name", "Microsoft"},
          {"result", detected ? nlohmann::json("Trojan:Win32/Wacatac.B!ml") : nlohmann::json(nullptr)}}},
        {"Avast", {{"category", "undetected"}, {"engine_name", "Avast"}, {"result", nullptr}}}};
    const nlohmann::json body = {{"data",
                                  {{"id", sha256},
                                   {"type", "file"},
                                   {"attributes",
                                    {{"sha256", sha256},
                                     {"last_analysis_date", analysis_date},
                                     {"last_analysis_stats", nlohmann::json::object()},
                                     {"last_analysis_results", results}}}}}};
    return core::FileReport::from_api(core::Json::parse(body.dump()));
}

// A report that was sent and then closed: the vendor cleared the detection, and now it is back. The
// allowance tied to that report no longer holds, the run is refused, and the lapse names the state.
TEST(ReleaseGateProgramTest, AnAllowanceLapsesOnceItsSentReportWasClearedAndTheDetectionCameBack) {
    TempDir dir;
    GateWorld world(dir.path());
    const std::string sha = sha_of("reported");
    const fs::path tracking = dir.path() / "data" / "report-tracking.json";
    {
        support::VirtualClock clock(std::chrono::system_clock::now() - std::chrono::hours(20 * 24));
        core::ReportTracker tracker(tracking, &clock);
        tracker.observe(microsoft_report(sha, REPORTED_ANALYSIS_DATE - 20 * 86400, true));
        clock.advance(3600);
        tracker.mark_sent(sha, "Microsoft", "E-Mail", "TICKET-7");
        clock.advance(6 * 86400);
        tracker.observe(microsoft_report(sha, REPORTED_ANALYSIS_DATE - 14 * 86400, false));
        const auto cleared = tracker.file(sha);
        ASSERT_TRUE(cleared.has_value());
        ASSERT_EQ(cleared->entries.size(), 1u);
        EXPECT_EQ(cleared->entries[0].state(), "bereinigt");
        EXPECT_FALSE(cleared->entries[0].is_open());
    }
    const fs::path root = world.release("reported", {"reported"});
    const fs::path allow = world.allow_file(
        "allow.json",
        R"([{"sha256": ")" + sha +
            R"(", "engine": "Microsoft", "reason": "gemeldet", "until": "2099-12-31", "report": ")" + sha +
            R"("}])");
    const fs::path page = dir.path() / "status.md";
    const ProcessResult result = world.run({"--folder", root.string(), "--fail-on", "major", "--allow",
                                            allow.string(), "--summary-md", page.string()});
    EXPECT_EQ(result.status, 6) << result.out << result.err;
    // The status page names the report's whole way: sent, read as cleared six days later, detected again.
    EXPECT_THAT(read_file(page),
                ContainsRegex("\\| Microsoft \\| Trojan:Win32/Wacatac\\.B!ml \\| verweigert \\(major\\)"
                              "; Freigabe erloschen: Meldung nicht offen \\(Zustand „erneut erkannt“\\) \\| "
                              "erneut erkannt \\| " DAY " \\| " DAY " \\| " DAY " \\| – \\|\n"));
    EXPECT_THAT(result.out, HasSubstr("Freigabe: verweigert – 1 Regel (major)\n"
                                      "  bin/reported.exe: major (Microsoft, 1/77 = 1,3 %)\n"));
    EXPECT_THAT(result.out,
                HasSubstr("  Freigabe erloschen: bin/reported.exe – Microsoft: Meldung nicht offen (Zustand "
                          "„erneut erkannt“) (Zeile 1: gemeldet)\n"));
    EXPECT_EQ(core::ReportTracker(tracking).file(sha)->entries[0].state(), "erneut erkannt");
}

TEST(ReleaseGateProgramTest, NewCountsOnlyWhatThePreviousRunOfTheFolderDidNotHave) {
    TempDir dir;
    GateWorld world(dir.path());
    const fs::path root = world.release("release", {"minor", "clean"});
    // Without a previous run every detection is new.
    const ProcessResult first = world.run({"--folder", root.string(), "--fail-on", "new"});
    EXPECT_EQ(first.status, 6) << first.out;
    EXPECT_THAT(first.out, HasSubstr("  Regel new: kein früherer abgeschlossener Lauf"));
    const ProcessResult same = world.run({"--folder", root.string(), "--fail-on", "new"});
    EXPECT_EQ(same.status, 0) << same.out;
    EXPECT_THAT(same.out, HasSubstr("Freigabe: erteilt\n"));

    world.release("release", {"three"});
    const ProcessResult next = world.run({"--folder", root.string(), "--fail-on", "new"});
    EXPECT_EQ(next.status, 6) << next.out;
    EXPECT_THAT(next.out, HasSubstr("  bin/three.exe: new (Bkav, Cylance, MaxSecure, 3/77 = 3,9 %)\n"));
    EXPECT_THAT(next.out, Not(HasSubstr("  bin/minor.exe: new")));
}

// The SARIF validator of the test dependencies (scripts/install-deps test), or nothing.
std::optional<fs::path> sarif_multitool() {
    if (const char* given = std::getenv("MCD_SARIF_MULTITOOL"); given != nullptr && fs::exists(given)) {
        return fs::path(given);
    }
    const fs::path installed =
        fs::path(MCD_SOURCE_ROOT) / "build" / "test-tools" / "node_modules" / ".bin" / "sarif-multitool";
    if (fs::exists(installed)) {
        return installed;
    }
    return std::nullopt;
}

// The validator's errors for a SARIF file: schema (JSON…) and format (SARIF1…) rules; its advice for
// source files (SARIF2…, such as a region in a file, which an executable has not) is left out.
std::vector<std::string> sarif_findings(const fs::path& tool, const fs::path& file, const fs::path& out) {
    const ProcessResult result = run_process(tool, {"validate", file.string(), "--output", out.string()});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    std::vector<std::string> found;
    const auto log = nlohmann::json::parse(read_file(out));
    for (const auto& finding : log["runs"][0]["results"]) {
        if (finding.value("level", "warning") != "error") {
            continue;
        }
        found.push_back(finding["ruleId"].get<std::string>() + " " + finding["message"].dump());
    }
    return found;
}

TEST(ReleaseGateProgramTest, SarifJunitAndMarkdownDescribeTheRun) {
    TempDir dir;
    GateWorld world(dir.path());
    const fs::path root = world.release("release", {"major", "three", "minor", "clean", "unknown"});
    const fs::path allow = world.allow_file(
        "allow.json",
        R"([{"path": "bin/minor.exe", "engine": "Bkav", "reason": "bekannter Fehlalarm", "until": "2099-01-01"}])");
    const fs::path page = dir.path() / "status.md";
    const std::string before = "# Release 1.2\n\nVorher.\r\n\n";
    const std::string after = "\nNachher ohne Zeilenende";
    write_file(page, before + "<!-- merlicon-desk:begin -->\nalt\n<!-- merlicon-desk:end -->" + after);
    const ProcessResult result =
        world.run({"--folder", root.string(), "--fail-on", "major,engines:3,unknown", "--allow",
                   allow.string(), "--sarif", (dir.path() / "scan.sarif").string(), "--junit",
                   (dir.path() / "scan.xml").string(), "--summary-md", page.string()});
    ASSERT_EQ(result.status, 6) << result.out << result.err;

    // SARIF: one rule per detecting engine, one result per file × engine with its level.
    const auto sarif = nlohmann::json::parse(read_file(dir.path() / "scan.sarif"));
    EXPECT_EQ(sarif["version"], "2.1.0");
    ASSERT_EQ(sarif["runs"].size(), 1U);
    const auto& run = sarif["runs"][0];
    EXPECT_EQ(run["tool"]["driver"]["name"], "merlicon-desk");
    std::set<std::string> rules;
    for (const auto& rule : run["tool"]["driver"]["rules"]) {
        rules.insert(rule["id"].get<std::string>());
        EXPECT_THAT(rule["help"]["text"].get<std::string>(), HasSubstr("Hersteller: "));
    }
    EXPECT_EQ(rules, (std::set<std::string>{"Microsoft", "Bkav", "Cylance", "MaxSecure"}));
    std::map<std::string, std::string> levels;
    for (const auto& finding : run["results"]) {
        const std::string place = finding["locations"][0]["physicalLocation"]["artifactLocation"]["uri"];
        levels[place + " " + finding["ruleId"].get<std::string>()] = finding["level"];
        EXPECT_THAT(finding["partialFingerprints"].dump(), HasSubstr(finding["ruleId"].get<std::string>()));
        EXPECT_THAT(finding["properties"]["virustotal"].get<std::string>(), HasSubstr("/gui/file/"));
    }
    EXPECT_EQ(levels, (std::map<std::string, std::string>{{"bin/major.exe Microsoft", "error"},
                                                          {"bin/three.exe Bkav", "error"},
                                                          {"bin/three.exe Cylance", "error"},
                                                          {"bin/three.exe MaxSecure", "error"},
                                                          {"bin/minor.exe Bkav", "note"}}));
    if (const auto tool = sarif_multitool()) {
        EXPECT_EQ(sarif_findings(*tool, dir.path() / "scan.sarif", dir.path() / "checked.sarif"),
                  std::vector<std::string>{});
        // The validator is alive: a damaged copy is refused.
        auto damaged = sarif;
        damaged["runs"][0]["results"][0]["ruleId"] = 5;
        damaged["runs"][0]["tool"]["driver"].erase("name");
        write_file(dir.path() / "damaged.sarif", damaged.dump());
        EXPECT_EQ(sarif_findings(*tool, dir.path() / "damaged.sarif", dir.path() / "checked2.sarif").size(),
                  2U);
    } else {
        ADD_FAILURE() << "sarif-multitool missing: scripts/install-deps test installs it";
    }

    // JUnit, read back by junitparser.
    const ProcessResult junit = run_process(
        "/usr/bin/python3", {"-c",
                             "import sys, junitparser\n"
                             "xml = junitparser.JUnitXml.fromfile(sys.argv[1])\n"
                             "for suite in xml:\n"
                             "    print('suite', suite.name, suite.tests, suite.failures, suite.skipped)\n"
                             "    for case in suite:\n"
                             "        print(case.name, '|'.join(type(r).__name__ + ':' + (r.message or '') "
                             "for r in case.result))\n",
                             (dir.path() / "scan.xml").string()});
    ASSERT_EQ(junit.status, 0) << junit.err;
    EXPECT_THAT(junit.out, HasSubstr("suite " + root.string() + " 5 2 1\n"));
    EXPECT_THAT(junit.out, HasSubstr("bin/major.exe Failure:Freigabe verweigert (major): Microsoft\n"));
    EXPECT_THAT(
        junit.out,
        HasSubstr("bin/three.exe Failure:Freigabe verweigert (engines:3): Bkav, Cylance, MaxSecure\n"));
    EXPECT_THAT(junit.out, HasSubstr("bin/minor.exe \n"));
    EXPECT_THAT(junit.out, HasSubstr("bin/clean.exe \n"));
    EXPECT_THAT(junit.out, HasSubstr("bin/unknown.exe Skipped:VirusTotal unbekannt, nicht hochgeladen – "
                                     "Freigabe verweigert (unknown)\n"));

    // Markdown: only the block changes; a second export replaces it again.
    const std::string written = read_file(page);
    ASSERT_EQ(written.substr(0, before.size()), before);
    ASSERT_EQ(written.substr(written.size() - after.size()), after);
    EXPECT_THAT(written, HasSubstr("<!-- merlicon-desk:begin -->\n**Freigabe: verweigert – 3 Regeln** "
                                   "(major, engines:3, unknown) · Ziel: " +
                                   root.string() + " · Stand: "));
    // One row per file worth naming, with its SHA-256 ...
    EXPECT_THAT(written, HasSubstr("| Datei | SHA-256 | Erkennungen | Freigabe |\n|---|---|---|---|\n"));
    EXPECT_THAT(written, HasSubstr("| bin/minor.exe | `" + sha_of("minor") + "` | 1/77 | ok |\n"));
    EXPECT_THAT(written,
                HasSubstr("| bin/major.exe | `" + sha_of("major") + "` | 1/77 | verweigert (major) |\n"));
    EXPECT_THAT(written,
                HasSubstr("| bin/unknown.exe | `" + sha_of("unknown") + "` | – | verweigert (unknown) |\n"));
    EXPECT_THAT(written, Not(HasSubstr("| bin/clean.exe |")));
    // ... then its engines with the gate's word and the followed report (the tracker saw them in this run).
    EXPECT_THAT(written,
                HasSubstr("\n**bin/major.exe**\n\n| Engine | Ergebnis | Freigabe | Meldung | Erkannt am | "
                          "Gesendet am | Bereinigt am | Tage |\n|---|---|---|---|---|---|---|---|\n"));
    EXPECT_THAT(written,
                ContainsRegex("\\| Microsoft \\| Trojan:Win32/Wacatac\\.B!ml \\| verweigert \\(major\\) \\| "
                              "erkannt \\| " DAY " \\| – \\| – \\| – \\|\n"));
    EXPECT_THAT(
        written,
        HasSubstr("| Bkav | Gen.Suspicious | erlaubt bis 2099-01-01: bekannter Fehlalarm | erkannt | "));
    EXPECT_THAT(written, HasSubstr("| Cylance | Gen.Suspicious | verweigert (engines:3) | erkannt | "));
    EXPECT_THAT(written, Not(HasSubstr("alt\n")));
    ASSERT_EQ(world.run({"--folder", root.string(), "--summary-md", page.string()}).status, 0);
    const std::string again = read_file(page);
    EXPECT_EQ(again.substr(0, before.size()), before);
    EXPECT_EQ(again.substr(again.size() - after.size()), after);
    EXPECT_THAT(again, HasSubstr("**Freigabe: erteilt**"));
    EXPECT_EQ(again.find("merlicon-desk:begin"), again.rfind("merlicon-desk:begin"));
}

TEST(ReleaseGateProgramTest, BadRulesAndAllowFilesEndWithStatusTwoBeforeAnyRequest) {
    TempDir dir;
    GateWorld world(dir.path());
    const fs::path root = world.release("release", {"major"});
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--fail-on", "engines:drei"}, "--fail-on: „engines:drei“ braucht eine ganze Zahl ab 1."},
        {{"--fail-on", "percent:0"}, "--fail-on: „percent:0“ braucht eine Zahl über 0 bis 100."},
        {{"--fail-on", "major,virus"}, "--fail-on: unbekannte Regel „virus“"},
        {{"--fail-on", " , "}, "--fail-on erwartet mindestens eine Regel"},
        {{"--allow", "x.json"}, "--allow ist nur zusammen mit --fail-on zulässig."},
        {{"--fail-on", "any", "--allow",
          world.allow_file("bad.json", "[\n  {\"sha256\": \"ab\",\n").string()},
         ", Zeile 3: kein gültiges JSON."},
        {{"--fail-on", "any", "--allow",
          world
              .allow_file("nodate.json",
                          "[\n {\"path\": \"*.exe\", \"engine\": \"*\", \"reason\": \"x\", "
                          "\"until\": \"bald\"}\n]")
              .string()},
         ", Zeile 2: „until“ muss ein Datum der Form JJJJ-MM-TT sein."},
        {{"--fail-on", "any", "--allow",
          world
              .allow_file("noreason.json",
                          "[\n {\"path\": \"*.exe\", \"engine\": \"*\", \"reason\": \"x\", "
                          "\"until\": \"2099-01-01\"},\n\n {\"path\": \"a\", \"engine\": \"B\", "
                          "\"until\": \"2099-01-01\"}]")
              .string()},
         ", Zeile 4: „reason“ fehlt; jede Freigabe braucht eine Begründung."},
        {{"--fail-on", "any", "--allow", (dir.path() / "missing.json").string()},
         "Freigabeliste nicht lesbar: "},
        {{"--check", (root / "bin" / "major.exe").string(), "--fail-on", "any"},
         "sind nur zusammen mit --folder oder --website (ohne --plan) zulässig."},
    };
    for (const auto& [extra, message] : cases) {
        SCOPED_TRACE(message);
        std::vector<std::string> args = {"--folder", root.string()};
        if (extra.front() == "--check") {
            args.clear();
        }
        args.insert(args.end(), extra.begin(), extra.end());
        const ProcessResult result = world.run(args);
        EXPECT_EQ(result.status, 2) << result.out;
        EXPECT_THAT(result.err, HasSubstr(message));
        EXPECT_FALSE(fs::exists(dir.path() / "data" / "folder-runs")) << "a run started";
    }
}

}  // namespace

}  // namespace mcd::testing
