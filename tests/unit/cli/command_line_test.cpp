#include "cli/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "core/service/models.h"
#include "core/setup/config.h"
#include "core/support/clock.h"
#include "standin_process.h"
#include "support/test_support.h"

namespace mcd::cli {
namespace {

namespace fs = std::filesystem;
using mcd::testing::EnvGuard;
using mcd::testing::TempDir;
using mcd::testing::write_file;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const std::string USAGE =
    "Aufruf: merlicon-desk [-h] [--version] [--check DATEI | --auto DATEI | --folder ORDNER | --website URL "
    "| --quota | --recheck | --mark-sent SHA256 ENGINE | --reports-status] [--allow-upload] [--plan] "
    "[--min-interval SEKUNDEN] [--json] [--reports [--product NAME] [--download-url URL]] "
    "[--store-key | --key-status | --remove-key] [--budget N] [--channel KANAL] [--ticket TEXT] [--note "
    "TEXT] [--fail-on REGELN [--allow DATEI]] [--sarif DATEI] [--junit DATEI] [--summary-md DATEI] "
    "[--export-status DATEI]\n";
const std::string FLAGGED_SHA = "6c18dcce4f8c437979598748a7694c2c5a18580a0338136ff15e2de55e10b077";
const std::string UNKNOWN_SHA = "d3ad8660613a90cdc69ef543df0fae229cb4b2e42d9bbf0af52b90928857e1ce";
const fs::path SAMPLES = fs::path(MCD_TEST_DATA_DIR) / "standin" / "samples";

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class CommandLineTest : public ::testing::Test {
  protected:
    CommandLineTest() {
        env.set("MCD_DATA_DIR", (dir / "data").string());
        env.set("MCD_DEV_MIN_INTERVAL", "0");
        for (const auto name : core::API_KEY_NAMES) {
            env.set(std::string(name), std::nullopt);
        }
        // Any request that slips through goes nowhere, and no secret store answers (a session bus that
        // does not exist).
        env.set("MCD_VT_API_BASE", "https://127.0.0.1:9/api/v3");
        env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "kein-bus").string());
        fs::create_directories(dir / "start");
    }

    Outcome run(const std::vector<std::string>& args) {
        std::ostringstream out;
        std::ostringstream err;
        CommandLineContext context;
        context.start_folder = dir / "start";
        context.clock = clock;
        const int status = main(args, out, err, context);
        return {status, out.str(), err.str()};
    }

    // Points the program at a fresh stand-in with the shared fixture.
    mcd::testing::StandinProcess& start_standin() {
        standin = std::make_unique<mcd::testing::StandinProcess>(
            MCD_VT_STANDIN_BINARY, dir / "standin",
            mcd::testing::StandinOptions()
                .with_fixture(fs::path(MCD_TEST_DATA_DIR) / "standin" / "fixture.json")
                .with_polls_to_complete(1));
        env.set("MCD_VT_API_BASE", standin->base_url());
        env.set("MCD_CA_BUNDLE", standin->ca_path().string());
        env.set("VT_API_KEY", standin->api_key());
        return *standin;
    }

    EnvGuard env;
    TempDir dir;
    support::Clock* clock = nullptr;
    std::unique_ptr<mcd::testing::StandinProcess> standin;
};

TEST_F(CommandLineTest, ParserErrorsPrintUsageAndAGermanLineWithStatus2) {
    write_file(dir / "start" / "tool.exe", "x");
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--check"}, "--check erwartet einen Wert."},
        {{"--auto", "--json"}, "--auto erwartet einen Wert."},
        {{"--min-interval"}, "--min-interval erwartet einen Wert."},
        {{"--check", "tool.exe", "--auto", "tool.exe"},
         "Von --check, --auto, --folder, --website, --quota, --recheck, --mark-sent oder --reports-status "
         "ist "
         "nur eine Aktion zulässig; angegeben wurden "
         "--check und "
         "--auto."},
        {{"--min-interval", "--json"}, "--min-interval erwartet einen Wert."},
        {{"--check", "a", "--check", "b"}, "--check darf nur einmal angegeben werden."},
        {{"--bogus"}, "Unbekanntes Argument: --bogus"},
        {{"tool.exe", "--json"}, "Unbekanntes Argument: tool.exe"},
        {{"--min-interval", "abc"}, "--min-interval erwartet eine Zahl in Sekunden, nicht „abc“."},
        {{"--min-interval", "nan"}, "--min-interval erwartet eine Zahl in Sekunden, nicht „nan“."},
        {{"--min-interval", "3600,5", "--auto", "tool.exe"},
         "--min-interval darf höchstens 3600 Sekunden (eine Stunde) betragen, nicht „3600,5“."},
        {{"--min-interval", "15,2,1", "--auto", "tool.exe"},
         "--min-interval erwartet eine Zahl in Sekunden, nicht „15,2,1“."},
        {{"--check", "tool.exe", "--allow-upload"},
         "--allow-upload ist nur zusammen mit --auto, --folder oder --website zulässig."},
        {{"--check", "tool.exe", "--plan"}, "--plan ist nur zusammen mit --folder oder --website zulässig."},
        {{"--quota", "--plan"}, "--plan ist nur zusammen mit --folder oder --website zulässig."},
        {{"--folder", ".", "--plan", "--reports"},
         "--plan sendet nichts und bereitet keine Meldungen vor; --reports passt nicht dazu."},
        {{"--quota", "--allow-upload"},
         "--allow-upload ist nur zusammen mit --auto, --folder oder --website zulässig."},
        {{"--quota", "heute"}, "Unbekanntes Argument: heute"},
        {{"--store-key", "--remove-key"},
         "Von --store-key, --key-status oder --remove-key ist nur einer zulässig."},
        {{"--key-status", "--check", "tool.exe"}, "--key-status ist nur allein (oder mit --json) zulässig."},
        {{"--store-key", "--min-interval", "20", "--json"},
         "--store-key ist nur allein (oder mit --json) zulässig."},
        {{"--store-key", "abc"}, "Unbekanntes Argument: abc"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = run(c.args);
        EXPECT_EQ(outcome.status, 2) << c.line;
        EXPECT_EQ(outcome.err, USAGE + "merlicon-desk: Fehler: " + c.line + "\n");
        // With --json the failure is also one JSON object on standard output.
        if (std::find(c.args.begin(), c.args.end(), "--json") == c.args.end()) {
            EXPECT_EQ(outcome.out, "");
        } else {
            EXPECT_EQ(outcome.out,
                      core::Json({{"error", "merlicon-desk: Fehler: " + c.line}, {"exit_status", 2}})
                              .dump(2, ' ', false) +
                          "\n");
        }
    }
}

TEST_F(CommandLineTest, WithoutActionTheHelpAndTheNoteArePrinted) {
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_THAT(help.out, StartsWith(USAGE + "\nVirusTotal-Berichte eigener Dateien prüfen und "
                                             "kontingentschonend eine Neuanalyse anfordern. Ohne Parameter "
                                             "startet die GUI.\n"));
    for (const std::string text :
         {"--check DATEI", "Hash berechnen und vorhandenen VirusTotal-Bericht abrufen.", "--auto DATEI",
          "Hash prüfen, Neuanalyse anfordern, warten und Ergebnis aktualisieren.", "--folder ORDNER",
          "Alle EXE-Dateien des Ordners und seiner echten Unterordner rekursiv prüfen.", "--website URL",
          "Alle EXE-Downloads unterhalb dieser Webadresse prüfen (Webseiten-Scan).", "--allow-upload",
          "Zusammen mit --auto, --folder oder --website: unbekannte eigene Dateien hochladen. Die bewusste "
          "Parameterübergabe gilt als Bestätigung.",
          "--min-interval SEKUNDEN",
          "Mindestabstand zwischen VirusTotal-API-Aufrufen in Sekunden (Standard: 20; mindestens 15,2).",
          "--json", "Maschinenlesbares JSON statt Kurztext ausgeben.", "-h,--help", "--version", "--plan",
          "--quota"}) {
        EXPECT_THAT(help.out, HasSubstr(text));
    }
    EXPECT_EQ(run({"-h"}).out, help.out);
    EXPECT_THAT(help.out, HasSubstr("--reports"));
    EXPECT_THAT(help.out, HasSubstr("--product NAME"));
    EXPECT_THAT(help.out, HasSubstr("--download-url URL"));
    EXPECT_THAT(help.out, HasSubstr("--store-key"));
    EXPECT_THAT(help.out, HasSubstr("Den API-Schlüssel von der Standardeingabe lesen"));
    EXPECT_THAT(help.out, HasSubstr("--key-status"));
    EXPECT_THAT(help.out, HasSubstr("--remove-key"));

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--json"}, {"--allow-upload"}, {"--min-interval", "5", "--json"}}) {
        const Outcome outcome = run(args);
        EXPECT_EQ(outcome.status, 0) << args.front();
        EXPECT_EQ(outcome.out,
                  help.out + "\nZur Zeit gibt es außer den oben genannten Parametern keine weiteren.\n");
        EXPECT_EQ(outcome.err, "");
    }
}

TEST_F(CommandLineTest, VersionIsPrinted) {
    const Outcome outcome = run({"--version"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "Merlicon-Desk " + std::string(core::APP_VERSION) + "\n");
}

TEST_F(CommandLineTest, MissingFilesAndFoldersAreNamedAsTyped) {
    write_file(dir / "start" / "tool.exe", "x");
    fs::create_directories(dir / "start" / "Ordner");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--check", "fehlt.exe"}, "Datei nicht gefunden: fehlt.exe\n"},
        {{"--auto", "Ordner", "--allow-upload"},
         "Das ist ein Ordner, keine Datei: Ordner. Für einen Ordner gibt es --folder.\n"},
        {{"--check", "./Ordner/../fehlt.exe"}, "Datei nicht gefunden: ./Ordner/../fehlt.exe\n"},
        {{"--folder", "tool.exe"},
         "Das ist eine Datei, kein Ordner: tool.exe. Für eine einzelne Datei gibt es --check oder --auto.\n"},
        {{"--folder", "kein-ordner"}, "Ordner nicht gefunden: kein-ordner\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = run(c.args);
        EXPECT_EQ(outcome.status, 2) << c.err;
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.out, "");
        std::vector<std::string> with_json = c.args;
        with_json.push_back("--json");
        const Outcome as_json = run(with_json);
        EXPECT_EQ(as_json.status, 2);
        EXPECT_EQ(core::Json::parse(as_json.out),
                  core::Json({{"error", c.err.substr(0, c.err.size() - 1)}, {"exit_status", 2}}));
    }
}

TEST_F(CommandLineTest, MissingOrMalformedKeyEndsWithStatus4WithoutARequest) {
    auto& service = start_standin();
    write_file(dir / "start" / "tool.exe", "x");
    const std::string malformed =
        "Der API-Schlüssel aus Prozess:VT_API_KEY hat nicht die Form eines VirusTotal-Schlüssels (64 "
        "Hexadezimalziffern); bitte den Schlüssel aus dem VirusTotal-Konto vollständig übernehmen.\n";
    for (const std::optional<std::string>& key :
         {std::optional<std::string>(), std::optional<std::string>("abc"),
          std::optional<std::string>(std::string(63, 'a') + "g")}) {
        env.set("VT_API_KEY", key);
        for (const std::string action : {"--check", "--auto"}) {
            // Relative to the start folder, not to the current folder of the process.
            const Outcome outcome = run({action, "tool.exe"});
            EXPECT_EQ(outcome.status, 4) << action;
            EXPECT_EQ(outcome.out, "");
            if (key) {
                EXPECT_EQ(outcome.err, malformed);
                continue;
            }
            // Where the program looked, why the secret store gave nothing, and how to set a key.
            EXPECT_THAT(outcome.err, StartsWith("Kein API-Schlüssel gefunden: weder in VT_API_KEY (oder "
                                                "VIRUSTOTAL_API_KEY, VIRUS_TOTAL_API_KEY) noch im "
                                                "Schlüsselbund (Secret Service).\nDer Schlüsselbund (Secret "
                                                "Service) ist nicht erreichbar ("));
            EXPECT_THAT(outcome.err, ::testing::EndsWith(").\nDen Schlüssel mit --store-key im Schlüsselbund "
                                                         "ablegen (er wird von der Standardeingabe gelesen) "
                                                         "oder vor dem Aufruf setzen, zum Beispiel mit: "
                                                         "export VT_API_KEY=…\n"));
        }
    }
    EXPECT_TRUE(service.requests().empty());
    EXPECT_FALSE(fs::exists(dir / "data" / "vt-api-quota.json"));
}

// Without a reachable secret store: the key commands say so, and a key typed in is named nowhere.
TEST_F(CommandLineTest, KeyCommandsWithoutASecretStore) {
    const std::string key = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    const auto with_input = [&](const std::vector<std::string>& args, const std::string& input) {
        std::istringstream in(input);
        std::ostringstream out;
        std::ostringstream err;
        CommandLineContext context;
        context.start_folder = dir / "start";
        context.in = &in;
        const int status = main(args, out, err, context);
        return Outcome{status, out.str(), err.str()};
    };
    const Outcome stored = with_input({"--store-key"}, key + "\n");
    EXPECT_EQ(stored.status, 4);
    EXPECT_EQ(stored.out, "");
    EXPECT_THAT(stored.err, StartsWith("Der API-Schlüssel konnte nicht im Schlüsselbund (Secret Service) "
                                       "gespeichert werden ("));
    EXPECT_THAT(stored.err, Not(HasSubstr(key)));
    const Outcome as_json = with_input({"--store-key", "--json"}, key);
    EXPECT_EQ(as_json.status, 4);
    EXPECT_EQ(core::Json::parse(as_json.out)["exit_status"], 4);
    EXPECT_THAT(as_json.out, Not(HasSubstr(key)));

    // The form is checked before the store is asked.
    for (const std::string& typed : {std::string("abc"), key + "0", std::string(" \n ")}) {
        const Outcome refused = with_input({"--store-key"}, typed);
        EXPECT_EQ(refused.status, 2) << typed;
        EXPECT_THAT(refused.err, StartsWith(typed == " \n " ? "Kein API-Schlüssel eingegeben."
                                                            : "Der API-Schlüssel hat nicht die Form"));
    }

    const Outcome status = run({"--key-status", "--json"});
    EXPECT_EQ(status.status, 4);
    const core::Json payload = core::Json::parse(status.out);
    EXPECT_EQ(payload["found"], false);
    EXPECT_THAT(payload["store_problem"].get<std::string>(),
                StartsWith("Der Schlüsselbund (Secret Service) ist nicht erreichbar ("));
    const Outcome removed = run({"--remove-key"});
    EXPECT_EQ(removed.status, 4);
    EXPECT_THAT(removed.err,
                StartsWith("Der API-Schlüssel konnte nicht aus dem Schlüsselbund (Secret Service) "
                           "entfernt werden ("));

    // A key in the environment is found before the store is asked; only its last four digits show.
    env.set("VIRUSTOTAL_API_KEY", "  " + key + " ");
    const Outcome found = run({"--key-status"});
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(found.out, "API-Schlüssel gefunden: ••••…cdef\nQuelle: Prozess:VIRUSTOTAL_API_KEY\n");
    env.set("VIRUSTOTAL_API_KEY", "kurz");
    const Outcome malformed = run({"--key-status"});
    EXPECT_EQ(malformed.status, 4);
    EXPECT_THAT(malformed.out, StartsWith("Der API-Schlüssel hat nicht die Form"));
    EXPECT_THAT(malformed.out, Not(HasSubstr("kurz")));
}

TEST_F(CommandLineTest, CheckPrintsTheReportSummaryAsTextOrJson) {
    auto& service = start_standin();
    fs::copy_file(SAMPLES / "flagged-tool.exe", dir / "start" / "flagged-tool.exe");
    const std::string permalink = core::vt_report_base() + "/" + FLAGGED_SHA;

    const Outcome text = run({"--check", "flagged-tool.exe"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "Bericht geladen.\nSHA-256: " + FLAGGED_SHA +
                            "\nErgebnis: 2 von 9 Engines melden einen Fund.\nBericht: " + permalink + "\n");

    const Outcome json = run({"--json", "--check", (dir / "start" / "flagged-tool.exe").string()});
    EXPECT_EQ(json.status, 0) << json.err;
    const core::Json expected =
        core::Json::parse(R"({
      "message": "Bericht geladen.",
      "sha256": ")" + FLAGGED_SHA +
                          R"(",
      "signature": "Nicht verfügbar",
      "report": {
        "sha256": ")" + FLAGGED_SHA +
                          R"(",
        "detections": 2,
        "engines": 9,
        "last_analysis": ")" +
                          core::FileReport{FLAGGED_SHA, "", 1700000000, {}, {}, ""}.last_analysis_text() +
                          R"(",
        "permalink": ")" + permalink +
                          R"(",
        "results": [
          {"engine": "ESET-NOD32", "category": "suspicious", "result": "a variant of Win32/Packed.Generic.ABC"},
          {"engine": "Microsoft", "category": "malicious", "result": "Trojan:Win32/Wacatac.B!ml"}
        ]
      }
    })");
    EXPECT_EQ(json.out, expected.dump(2) + "\n");
    // The client's own lines (daily count) go to standard error; the check makes one request, no case.
    EXPECT_THAT(json.err, HasSubstr("VirusTotal-Anfrage 2/500 heute"));
    EXPECT_EQ(service.requests().size(), 2u);
    EXPECT_FALSE(fs::exists(dir / "data" / "cases" / (FLAGGED_SHA + ".json")));
}

TEST_F(CommandLineTest, CheckOfAnUnknownFileSaysSoWithoutUpload) {
    auto& service = start_standin();
    fs::copy_file(SAMPLES / "unknown-flagged.exe", dir / "start" / "neu.exe");

    const Outcome text = run({"--check", "neu.exe"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out,
              "Datei ist VirusTotal noch nicht bekannt; kein Upload.\nSHA-256: " + UNKNOWN_SHA + "\n");

    const Outcome json = run({"--check", "neu.exe", "--json"});
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.out,
              "{\n  \"message\": \"Datei ist VirusTotal noch nicht bekannt; kein Upload.\",\n"
              "  \"sha256\": \"" +
                  UNKNOWN_SHA +
                  "\",\n  \"signature\": \"Nicht verfügbar\",\n"
                  "  \"report\": null\n}\n");
    EXPECT_EQ(service.requests().size(), 2u);
}

TEST_F(CommandLineTest, AutoWithAShortMinIntervalStillPacesAt15Point2Seconds) {
    env.set("MCD_DEV_MIN_INTERVAL", std::nullopt);
    support::VirtualClock virtual_clock;
    clock = &virtual_clock;
    auto& service = start_standin();
    fs::copy_file(SAMPLES / "flagged-tool.exe", dir / "start" / "flagged-tool.exe");

    const Outcome outcome = run({"--auto", "flagged-tool.exe", "--min-interval", "5", "--json"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // Report, reanalysis, one poll, refreshed report: three waits of 15.2 s between four requests.
    EXPECT_EQ(service.requests().size(), 4u);
    EXPECT_NEAR(virtual_clock.slept_total(), 3 * 15.2, 0.01);
    EXPECT_THAT(outcome.err, HasSubstr("API-Kontingent wird geschont; nächster Aufruf in 15 Sekunden.\n"));
    const core::Json payload = core::Json::parse(outcome.out);
    std::vector<std::string> keys;
    for (const auto& [key, value] : payload.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"message", "status", "sha256", "uploaded", "analysis_id", "report"}));
    EXPECT_EQ(payload["status"], "completed");
    EXPECT_EQ(payload["uploaded"], false);
    EXPECT_FALSE(payload["analysis_id"].get<std::string>().empty());
}

TEST_F(CommandLineTest, AutoProgressLinesAreRightAlignedPercentages) {
    auto& service = start_standin();
    fs::copy_file(SAMPLES / "unknown-flagged.exe", dir / "start" / "neu.exe");
    const Outcome outcome = run({"--auto", "neu.exe"});
    EXPECT_EQ(outcome.status, 3);
    EXPECT_EQ(outcome.out,
              "Die Datei ist VirusTotal noch nicht bekannt. Für einen Upload ist eine Bestätigung nötig.\n"
              "SHA-256: " +
                  UNKNOWN_SHA +
                  "\nZum Hochladen denselben Befehl mit --allow-upload wiederholen; die Angabe gilt als "
                  "Bestätigung.\n");
    EXPECT_THAT(outcome.err, StartsWith("  5%  SHA-256 wird lokal berechnet.\n"
                                        " 20%  SHA-256 wird lokal berechnet: 100 %\n"
                                        " 25%  Vorhandener VirusTotal-Bericht wird abgerufen.\n"));
    EXPECT_THAT(outcome.err,
                HasSubstr("\n100%  Die Datei ist VirusTotal noch nicht bekannt. Für einen Upload "
                          "ist eine Bestätigung nötig.\n"));
    EXPECT_EQ(service.requests().size(), 1u);
}

}  // namespace
}  // namespace mcd::cli
