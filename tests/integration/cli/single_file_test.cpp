#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/support/time_text.h"
#include "standin_process.h"
#include "support/test_support.h"

namespace mcd::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const std::string FLAGGED_SHA = "6c18dcce4f8c437979598748a7694c2c5a18580a0338136ff15e2de55e10b077";
const std::string UNKNOWN_SHA = "d3ad8660613a90cdc69ef543df0fae229cb4b2e42d9bbf0af52b90928857e1ce";
const fs::path DATA = MCD_TEST_DATA_DIR;
const std::string REPORT_BASE = "https://www.virustotal.com/gui/file/";

class SingleFileTest : public ::testing::Test {
  protected:
    SingleFileTest()
        : standin(MCD_VT_STANDIN_BINARY, dir / "standin",
                  StandinOptions().with_fixture(DATA / "standin" / "fixture.json")) {
        fs::create_directories(dir / "work");
        fs::copy_file(DATA / "standin" / "samples" / "flagged-tool.exe", dir / "work" / "flagged-tool.exe");
        fs::copy_file(DATA / "standin" / "samples" / "unknown-flagged.exe", dir / "work" / "neu.exe");
    }

    ProcessResult start(const std::vector<std::string>& args, const fs::path& cwd = {}) {
        ProcessOptions options;
        options.working_dir = cwd.empty() ? dir / "work" : cwd;
        options.env = {{"LOCALAPPDATA", (dir / "local").string()},
                       {"MCD_DATA_DIR", (dir / "data").string()},
                       {"MCD_VT_API_BASE", standin.base_url()},
                       {"MCD_CA_BUNDLE", standin.ca_path().string()},
                       {"MCD_DEV_MIN_INTERVAL", "0"},
                       {"VT_API_KEY", api_key},
                       {"VIRUSTOTAL_API_KEY", std::nullopt},
                       {"VIRUS_TOTAL_API_KEY", std::nullopt},
                       // No secret store: a session bus that does not exist.
                       {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "kein-bus").string()}};
        return run_process(MCD_PROGRAM_PATH, args, options);
    }

    // "METHOD path" of every request the stand-in saw, with the analysis and upload ids left out.
    std::vector<std::string> requests() const {
        std::vector<std::string> lines;
        for (const auto& request : standin.requests()) {
            std::string path = request["path"].get<std::string>();
            for (const std::string prefix : {"/api/v3/analyses/", "/upload/"}) {
                if (path.rfind(prefix, 0) == 0) {
                    path = prefix + "…";
                }
            }
            lines.push_back(request["method"].get<std::string>() + " " + path);
        }
        return lines;
    }

    Json case_file(const std::string& sha) const {
        return Json::parse(read_file(dir / "data" / "cases" / (sha + ".json")));
    }

    TempDir dir;
    StandinProcess standin;
    std::optional<std::string> api_key = std::string(STANDIN_DEFAULT_KEY);
};

TEST_F(SingleFileTest, CheckPrintsTheReportOfAKnownFile) {
    const auto text = start({"--check", "flagged-tool.exe"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "Bericht geladen.\nSHA-256: " + FLAGGED_SHA +
                            "\nErgebnis: 2 von 9 Engines melden einen Fund.\nBericht: " + REPORT_BASE +
                            FLAGGED_SHA + "\n");
    EXPECT_EQ(text.err,
              "VirusTotal-Anfrage 1/500 heute; automatischer Stopp bei 480, höchstens 3 Anfragen/Minute.\n");

    const auto json = start({"--check", "flagged-tool.exe", "--json"});
    EXPECT_EQ(json.status, 0) << json.err;
    const Json payload = Json::parse(json.out);
    EXPECT_EQ(payload["message"], "Bericht geladen.");
    EXPECT_EQ(payload["signature"], "Nicht verfügbar");
    EXPECT_EQ(payload["report"]["detections"], 2);
    EXPECT_EQ(payload["report"]["engines"], 9);
    EXPECT_EQ(payload["report"]["results"].size(), 2u);
    EXPECT_EQ(payload["report"]["results"][0]["engine"], "ESET-NOD32");

    EXPECT_THAT(requests(),
                ElementsAre("GET /api/v3/files/" + FLAGGED_SHA, "GET /api/v3/files/" + FLAGGED_SHA));
    EXPECT_TRUE(standin.requests()[0]["key_ok"].get<bool>());
    EXPECT_FALSE(fs::exists(dir / "data" / "cases" / (FLAGGED_SHA + ".json")));
}

TEST_F(SingleFileTest, CheckOfAnUnknownFileUploadsNothing) {
    const auto text = start({"--check", "neu.exe"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out,
              "Datei ist VirusTotal noch nicht bekannt; kein Upload.\nSHA-256: " + UNKNOWN_SHA + "\n");

    const auto json = start({"--json", "--check", "neu.exe"});
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(
        json.out,
        "{\n  \"message\": \"Datei ist VirusTotal noch nicht bekannt; kein Upload.\",\n  \"sha256\": \"" +
            UNKNOWN_SHA + "\",\n  \"signature\": \"Nicht verfügbar\",\n  \"report\": null\n}\n");
    EXPECT_THAT(requests(),
                ElementsAre("GET /api/v3/files/" + UNKNOWN_SHA, "GET /api/v3/files/" + UNKNOWN_SHA));
}

TEST_F(SingleFileTest, AutoReanalysesAKnownFileAndRecordsTheCase) {
    const auto result = start({"--auto", "flagged-tool.exe"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "Automatiklauf abgeschlossen: 2 von 9 Engines melden einen Fund.\nSHA-256: " + FLAGGED_SHA +
                  "\nErgebnis: 2 von 9 Engines melden einen Fund.\nBericht: " + REPORT_BASE + FLAGGED_SHA +
                  "\n    ESET-NOD32: a variant of Win32/Packed.Generic.ABC\n    Microsoft: "
                  "Trojan:Win32/Wacatac.B!ml\n"
                  "Meldungen an die Hersteller vorbereiten: denselben Befehl mit --reports wiederholen (mit "
                  "--product NAME und --download-url URL für die E-Mail-Entwürfe).\n");
    EXPECT_THAT(
        requests(),
        ElementsAre("GET /api/v3/files/" + FLAGGED_SHA, "POST /api/v3/files/" + FLAGGED_SHA + "/analyse",
                    "GET /api/v3/analyses/…", "GET /api/v3/analyses/…", "GET /api/v3/files/" + FLAGGED_SHA));

    // Runner lines with percentages, the client's own lines without.
    std::vector<std::string> progress;
    std::istringstream lines(result.err);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("VirusTotal-Anfrage ", 0) != 0) {
            progress.push_back(line);
        }
    }
    EXPECT_THAT(
        progress,
        ElementsAre("  5%  SHA-256 wird lokal berechnet.", " 20%  SHA-256 wird lokal berechnet: 100 %",
                    " 25%  Vorhandener VirusTotal-Bericht wird abgerufen.",
                    " 40%  Neuanalyse wird angefordert.", " 55%  Auf das Ende der Analyse wird gewartet.",
                    " 70%  VirusTotal-Analyse: in der Warteschlange",
                    " 70%  VirusTotal-Analyse: abgeschlossen", " 90%  Aktualisierter Bericht wird abgerufen.",
                    "100%  Automatiklauf abgeschlossen: 2 von 9 Engines melden einen Fund."));
    EXPECT_THAT(result.err, HasSubstr("VirusTotal-Anfrage 5/500 heute; automatischer Stopp bei 480"));

    const Json case_object = case_file(FLAGGED_SHA);
    EXPECT_EQ(case_object["schema"], "tidewright.false-positive-case.v1");
    EXPECT_EQ(case_object["file_name"], "flagged-tool.exe");
    EXPECT_EQ(case_object["file_path"], (dir / "work" / "flagged-tool.exe").string());
    ASSERT_EQ(case_object["runs"].size(), 1u);
    const Json& run = case_object["runs"][0];
    EXPECT_EQ(run["status"], "completed");
    EXPECT_EQ(run["uploaded"], false);
    EXPECT_FALSE(run["analysis_id"].get<std::string>().empty());
    EXPECT_EQ(run["local_file"]["size"], 65);
    // The refreshed report carries the time of the new analysis, not the fixture's old one.
    EXPECT_GT(run["report"]["last_analysis_date"].get<long long>(), 1700000000);
    EXPECT_THAT(run["timestamp_utc"].get<std::string>(), ::testing::EndsWith("+00:00"));

    // A second run appends.
    const auto again = start({"--auto", "flagged-tool.exe", "--json"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(Json::parse(again.out)["status"], "completed");
    EXPECT_EQ(case_file(FLAGGED_SHA)["runs"].size(), 2u);
}

TEST_F(SingleFileTest, AutoStopsAtAnUnknownFileUnlessUploadIsAllowed) {
    const auto stopped = start({"--auto", "neu.exe", "--json"});
    EXPECT_EQ(stopped.status, 3) << stopped.err;
    const Json payload = Json::parse(stopped.out);
    EXPECT_EQ(payload["status"], "needs_upload");
    EXPECT_EQ(payload["uploaded"], false);
    EXPECT_EQ(payload["analysis_id"], "");
    EXPECT_TRUE(payload["report"].is_null());
    EXPECT_THAT(requests(), ElementsAre("GET /api/v3/files/" + UNKNOWN_SHA));
    EXPECT_EQ(case_file(UNKNOWN_SHA)["runs"][0]["status"], "needs_upload");

    const auto uploaded = start({"--auto", "neu.exe", "--allow-upload"});
    EXPECT_EQ(uploaded.status, 0) << uploaded.err;
    EXPECT_THAT(uploaded.out,
                StartsWith("Automatiklauf abgeschlossen: 1 von 8 Engines melden einen Fund.\n"));
    EXPECT_THAT(uploaded.err, HasSubstr(" 35%  Bestätigter Upload wird ausgeführt.\n"));
    EXPECT_THAT(uploaded.out, HasSubstr("\n    Kaspersky: "));
    EXPECT_THAT(requests(),
                ElementsAre("GET /api/v3/files/" + UNKNOWN_SHA, "GET /api/v3/files/" + UNKNOWN_SHA,
                            "POST /api/v3/files", "GET /api/v3/analyses/…", "GET /api/v3/analyses/…",
                            "GET /api/v3/files/" + UNKNOWN_SHA));
    EXPECT_EQ(standin.requests()[2]["upload_file_name"], "neu.exe");
    EXPECT_EQ(standin.requests()[2]["upload_sha256"], UNKNOWN_SHA);
    const Json runs = case_file(UNKNOWN_SHA)["runs"];
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1]["status"], "completed");
    EXPECT_EQ(runs[1]["uploaded"], true);

    // The text form of the stop names the option that allows the upload.
    write_file(dir / "work" / "eigen.exe", "MZ own build, unknown to the service\n");
    const auto stopped_text = start({"--auto", "eigen.exe"});
    EXPECT_EQ(stopped_text.status, 3);
    EXPECT_THAT(stopped_text.out,
                HasSubstr("\nZum Hochladen denselben Befehl mit --allow-upload wiederholen; die "
                          "Angabe gilt als Bestätigung.\n"));
}

TEST_F(SingleFileTest, LargeUploadAsksForAnUploadAddressFirst) {
    {
        std::ofstream big(dir / "work" / "big.exe", std::ios::binary);
        std::string block(1 << 20, 'b');
        for (int i = 0; i < 32; ++i) {
            big << block;
        }
        big << 'x';  // 33,554,433 bytes
    }
    const auto result = start({"--auto", "big.exe", "--allow-upload", "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    const auto log = requests();
    ASSERT_GE(log.size(), 5u);
    EXPECT_THAT(std::vector<std::string>(log.begin() + 1, log.begin() + 3),
                ElementsAre("GET /api/v3/files/upload_url", "POST /upload/…"));
    EXPECT_EQ(standin.requests()[2]["body_size"].get<long long>() > 33554433, true);
    EXPECT_EQ(Json::parse(result.out)["uploaded"], true);
}

TEST_F(SingleFileTest, DailyLimitStopsBeforeAnyRequest) {
    fs::create_directories(dir / "data");
    const std::string today = support::utc_date(std::chrono::system_clock::now());
    const std::string quota = "{\"date_utc\": \"" + today + "\", \"requests\": 480}\n";
    write_file(dir / "data" / "vt-api-quota.json", quota);

    const auto result = start({"--auto", "flagged-tool.exe"});
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(
        result.err,
        HasSubstr("VirusTotal-Sicherheitsgrenze erreicht: 480/500 lokale Anfragen heute; 20 Anfragen "
                  "bleiben als Reserve für Aufrufe außerhalb dieser App frei. Der Lauf bleibt gespeichert "
                  "und kann nach 00:00 UTC fortgesetzt werden.\n"));
    EXPECT_TRUE(standin.requests().empty());
    EXPECT_EQ(read_file(dir / "data" / "vt-api-quota.json"), quota);
    EXPECT_FALSE(fs::exists(dir / "data" / "cases" / (FLAGGED_SHA + ".json")));
}

TEST_F(SingleFileTest, BadArgumentsEndWithStatus2AndNoRequest) {
    fs::create_directories(dir / "work" / "Ordner");
    const struct {
        std::vector<std::string> args;
        std::string err_end;
    } cases[] = {
        {{"--min-interval", "abc", "--check", "flagged-tool.exe"},
         "merlicon-desk: Fehler: --min-interval erwartet eine Zahl in Sekunden, nicht „abc“.\n"},
        {{"--check", "flagged-tool.exe", "--auto", "neu.exe"},
         "merlicon-desk: Fehler: Von --check, --auto, --folder, --website, --quota, --recheck, --mark-sent "
         "oder --reports-status ist nur eine Aktion zulässig; "
         "angegeben "
         "wurden --check und --auto.\n"},
        {{"--check"}, "merlicon-desk: Fehler: --check erwartet einen Wert.\n"},
        {{"--check", "flagged-tool.exe", "--allow-upload"},
         "merlicon-desk: Fehler: --allow-upload ist nur zusammen mit --auto, --folder oder --website "
         "zulässig.\n"},
        {{"--check", "Ordner"},
         "Das ist ein Ordner, keine Datei: Ordner. Für einen Ordner gibt es --folder.\n"},
        {{"--auto", "Ordner/../fehlt.exe"}, "Datei nicht gefunden: Ordner/../fehlt.exe\n"},
        {{"--folder", "fehlt"}, "Ordner nicht gefunden: fehlt\n"},
        {{"--folder", "neu.exe"},
         "Das ist eine Datei, kein Ordner: neu.exe. Für eine einzelne Datei gibt es --check oder --auto.\n"},
        {{"--min-interval", "3601", "--check", "flagged-tool.exe"},
         "merlicon-desk: Fehler: --min-interval darf höchstens 3600 Sekunden (eine Stunde) betragen, nicht "
         "„3601“.\n"},
        {{"--check", "flagged-tool.exe", "--reports"},
         "merlicon-desk: Fehler: --reports ist nur zusammen mit --auto, --folder oder --website zulässig.\n"},
        {{"--auto", "flagged-tool.exe", "--product", "Werkzeug"},
         "merlicon-desk: Fehler: --product und --download-url sind nur zusammen mit --reports zulässig.\n"},
        {{"--auto", "flagged-tool.exe", "--export-status", "status.md"},
         "merlicon-desk: Fehler: --export-status ist nur zusammen mit --folder oder --website (ohne --plan) "
         "zulässig.\n"},
        {{"--folder", ".", "--export-status", "status.txt"},
         "merlicon-desk: Fehler: --export-status: Der Dateiname muss auf .md oder .html enden: status.txt\n"},
    };
    for (const auto& c : cases) {
        const auto result = start(c.args);
        EXPECT_EQ(result.status, 2) << c.err_end;
        EXPECT_EQ(result.out, "");
        EXPECT_THAT(result.err, ::testing::EndsWith(c.err_end));

        // With --json a pipeline also gets the failure as JSON on standard output.
        std::vector<std::string> with_json = c.args;
        with_json.push_back("--json");
        const auto as_json = start(with_json);
        EXPECT_EQ(as_json.status, 2) << c.err_end;
        const Json failure = Json::parse(as_json.out);
        EXPECT_EQ(failure["exit_status"], 2);
        EXPECT_EQ(failure["error"].get<std::string>() + "\n", c.err_end);
        EXPECT_EQ(failure.size(), 2u);
    }
    EXPECT_TRUE(standin.requests().empty());
}

// A missing key and one of the wrong form each say what to do, before any request.
TEST_F(SingleFileTest, MissingOrMalformedKeyIsRefusedWithoutARequest) {
    api_key = std::nullopt;
    const auto missing = start({"--check", "flagged-tool.exe"});
    EXPECT_EQ(missing.status, 4);
    // Without a session bus there is no secret store to ask; the second line says so.
    EXPECT_THAT(missing.err,
                StartsWith("Kein API-Schlüssel gefunden: weder in VT_API_KEY (oder VIRUSTOTAL_API_KEY, "
                           "VIRUS_TOTAL_API_KEY) noch im Schlüsselbund (Secret Service).\nDer Schlüsselbund "
                           "(Secret Service) ist nicht erreichbar ("));
    EXPECT_THAT(missing.err, EndsWith("\nDen Schlüssel mit --store-key im Schlüsselbund ablegen (er wird von "
                                      "der Standardeingabe gelesen) oder vor dem Aufruf setzen, zum Beispiel "
                                      "mit: export VT_API_KEY=…\n"));
    const auto status = start({"--key-status"});
    EXPECT_EQ(status.status, 4);
    EXPECT_EQ(status.out, missing.err) << "the key status names the same lines";

    api_key = "0123456789abcdef";
    const auto malformed = start({"--check", "flagged-tool.exe", "--json"});
    EXPECT_EQ(malformed.status, 4);
    EXPECT_EQ(malformed.err,
              "Der API-Schlüssel aus Prozess:VT_API_KEY hat nicht die Form eines VirusTotal-Schlüssels (64 "
              "Hexadezimalziffern); bitte den Schlüssel aus dem VirusTotal-Konto vollständig übernehmen.\n");
    const Json failure = Json::parse(malformed.out);
    EXPECT_EQ(failure["exit_status"], 4);
    EXPECT_EQ(failure["error"].get<std::string>() + "\n", malformed.err);
    EXPECT_TRUE(standin.requests().empty());
}

// The service's own text, then a German hint where the key comes from.
TEST_F(SingleFileTest, RefusedKeyGetsAHintWhereItComesFrom) {
    api_key = std::string(64, 'e');
    const auto result = start({"--check", "flagged-tool.exe"});
    EXPECT_EQ(result.status, 4);
    EXPECT_THAT(result.err,
                EndsWith("\nHinweis: VirusTotal hat den API-Schlüssel abgelehnt. Er stammt aus der "
                         "Umgebungsvariable VT_API_KEY; bitte den Schlüssel im VirusTotal-Konto prüfen und "
                         "neu setzen.\n"));
    EXPECT_THAT(result.err, Not(HasSubstr(std::string(64, 'e'))));
    EXPECT_EQ(standin.requests().size(), 1u);
}

// "15,2" as the help text writes it; a smaller value is raised with a note.
TEST_F(SingleFileTest, MinIntervalTakesADecimalCommaAndRaisesSmallValues) {
    const auto comma = start({"--min-interval", "15,2", "--check", "flagged-tool.exe"});
    EXPECT_EQ(comma.status, 0) << comma.err;
    EXPECT_THAT(comma.err, Not(HasSubstr("Mindestabstand")));
    const auto small = start({"--min-interval", "5", "--check", "flagged-tool.exe"});
    EXPECT_EQ(small.status, 0) << small.err;
    EXPECT_THAT(small.err,
                HasSubstr("--min-interval 5 liegt unter dem Mindestabstand; es gelten 15,2 Sekunden.\n"));
}

TEST_F(SingleFileTest, RelativePathsAreTakenFromTheFolderTheUserStartedIn) {
    fs::create_directories(dir / "elsewhere" / "sub");
    fs::copy_file(dir / "work" / "flagged-tool.exe", dir / "elsewhere" / "sub" / "tool.exe");
    const auto result = start({"--check", "sub/tool.exe"}, dir / "elsewhere");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out, StartsWith("Bericht geladen.\nSHA-256: " + FLAGGED_SHA + "\n"));

    const auto missing = start({"--check", "sub/fehlt.exe"}, dir / "elsewhere");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "Datei nicht gefunden: sub/fehlt.exe\n");
}

TEST_F(SingleFileTest, UnreadableFileEndsWithStatus1AndWritesNothing) {
    // /proc/self/mem is a regular file whose first page never reads: a read error even for root.
    const auto result = start({"--auto", "/proc/self/mem", "--allow-upload"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, HasSubstr("Datei kann nicht gelesen werden: /proc/self/mem\n"));
    EXPECT_TRUE(standin.requests().empty());
    EXPECT_TRUE(fs::is_empty(dir / "data" / "cases"));
    EXPECT_THAT(read_file(dir / "data" / "logs" / "app.log"),
                HasSubstr("| CRITICAL | Merlicon-Desk | Unbehandelte Exception im Hauptthread\n"));
}

TEST_F(SingleFileTest, FileWithoutReadPermissionEndsWithStatus1) {
    if (!testing::file_modes_bind()) {
        GTEST_SKIP() << testing::FILE_MODES_DO_NOT_BIND;
    }
    ASSERT_EQ(::chmod((dir / "work" / "neu.exe").c_str(), 0), 0);
    const auto result = start({"--check", "neu.exe"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err,
                HasSubstr("Datei kann nicht gelesen werden: " + (dir / "work" / "neu.exe").string()));
    EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace mcd::testing
