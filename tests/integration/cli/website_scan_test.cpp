// `merlicon-desk --website URL` against the service stand-in, which also serves the web site.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "standin_process.h"
#include "support/test_support.h"

namespace mcd::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

const fs::path DATA = fs::path(MCD_TEST_DATA_DIR) / "standin";
const std::string FLAGGED = "6c18dcce4f8c437979598748a7694c2c5a18580a0338136ff15e2de55e10b077";
const std::string CLEAN = "1ffb08b690b09eced0c12631081e31fa999ac94a3130c6b6f3da3689d0a2c2a2";

class WebsiteScanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The same installer under two addresses, a clean one, and a documentation page linking back.
        write_file(site / "index.html", R"(<!DOCTYPE html><html><body>
<a href="downloads/tool-setup.exe">Installer</a> <a href="mirror/tool-setup.exe">Spiegel</a>
<a href="downloads/clean-setup.exe">Sauber</a> <a href="docs/">Dokumentation</a> <a href="mailto:info@example.org">Mail</a>
</body></html>)");
        write_file(site / "docs" / "index.html", R"(<a href="../downloads/tool-setup.exe">hier</a>)");
        fs::create_directories(site / "downloads");
        fs::create_directories(site / "mirror");
        fs::copy_file(DATA / "samples" / "flagged-tool.exe", site / "downloads" / "tool-setup.exe");
        fs::copy_file(DATA / "samples" / "flagged-tool.exe", site / "mirror" / "tool-setup.exe");
        fs::copy_file(DATA / "samples" / "clean-tool.exe", site / "downloads" / "clean-setup.exe");
        standin = std::make_unique<StandinProcess>(MCD_VT_STANDIN_BINARY, dir / "standin",
                                                   StandinOptions()
                                                       .with_fixture(DATA / "fixture.json")
                                                       .with_site(site)
                                                       .with_faults(dir / "faults.json"));
    }

    ProcessResult start(const std::vector<std::string>& args) {
        ProcessOptions options;
        options.env = {{"LOCALAPPDATA", (dir / "local").string()},
                       {"MCD_DATA_DIR", (dir / "data").string()},
                       {"MCD_VT_API_BASE", standin->base_url()},
                       {"MCD_CA_BUNDLE", standin->ca_path().string()},
                       {"MCD_DEV_MIN_INTERVAL", "0"},
                       {"MCD_DEV_RETRY_PAUSE", "0"},
                       {"VT_API_KEY", standin->api_key()},
                       {"VIRUSTOTAL_API_KEY", std::nullopt},
                       {"VIRUS_TOTAL_API_KEY", std::nullopt},
                       {"QT_QPA_PLATFORM", "offscreen"}};
        options.timeout_seconds = 180;
        return run_process(MCD_PROGRAM_PATH, args, options);
    }

    // Requests to the API since the given count of log lines.
    std::vector<std::string> api_requests(std::size_t since = 0) const {
        std::vector<std::string> paths;
        const auto log = standin->requests();
        for (std::size_t i = since; i < log.size(); ++i) {
            const std::string path = log[i].value("path", "");
            if (path.rfind("/api/v3/", 0) == 0) {
                paths.push_back(log[i].value("method", "") + " " + path);
            }
        }
        return paths;
    }

    TempDir dir;
    fs::path site = dir / "site";
    std::unique_ptr<StandinProcess> standin;
};

TEST_F(WebsiteScanTest, MergesEqualDownloadsAndTheSecondScanCostsNothing) {
    const std::string start_url = standin->site_url() + "/";
    const ProcessResult first = start({"--website", start_url, "--json"});
    ASSERT_EQ(first.status, 0) << first.err;
    const auto payload = nlohmann::ordered_json::parse(first.out);
    std::vector<std::string> keys;
    for (const auto& [key, value] : payload.items()) {
        keys.push_back(key);
    }
    EXPECT_THAT(keys, ElementsAre("message", "base_url", "state_path", "html_log_path", "files_found",
                                  "unique_files", "duplicates", "uploads", "warnings", "clean", "unknown",
                                  "errors", "results", "changes"));
    EXPECT_EQ(payload["base_url"], start_url);
    EXPECT_EQ(payload["files_found"], 3);
    EXPECT_EQ(payload["unique_files"], 2);
    EXPECT_EQ(payload["duplicates"], 1);
    EXPECT_EQ(payload["warnings"], 1);
    EXPECT_EQ(payload["clean"], 1);
    EXPECT_EQ(payload["errors"], 0);
    ASSERT_EQ(payload["results"].size(), 2u);
    const auto& flagged = payload["results"][0];
    std::vector<std::string> result_keys;
    for (const auto& [key, value] : flagged.items()) {
        result_keys.push_back(key);
    }
    EXPECT_THAT(result_keys, ElementsAre("status", "source_urls", "sha256", "uploaded", "detections",
                                         "engines", "permalink", "error", "findings", "skip_reason"));
    EXPECT_EQ(flagged["findings"].size(), 2u);
    EXPECT_EQ(flagged["findings"][1], nlohmann::ordered_json({{"engine", "Microsoft"},
                                                              {"category", "malicious"},
                                                              {"result", "Trojan:Win32/Wacatac.B!ml"}}));
    EXPECT_EQ(flagged["status"], "warning");
    EXPECT_EQ(flagged["sha256"], FLAGGED);
    const std::string site_root = standin->site_url();
    EXPECT_EQ(flagged["source_urls"], nlohmann::json::array({site_root + "/downloads/tool-setup.exe",
                                                             site_root + "/mirror/tool-setup.exe"}));
    EXPECT_EQ(flagged["detections"], 2);
    EXPECT_EQ(payload["results"][1]["sha256"], CLEAN);
    EXPECT_EQ(payload["results"][1]["status"], "clean");
    EXPECT_TRUE(fs::exists(payload["state_path"].get<std::string>()));
    EXPECT_THAT(read_file(payload["html_log_path"].get<std::string>()),
                HasSubstr("0001\t" + site_root + "\n0002\t" + site_root + "/docs\n"));
    // One question per distinct content; the progress lines went to standard error.
    EXPECT_THAT(api_requests(), ElementsAre("GET /api/v3/files/" + CLEAN, "GET /api/v3/files/" + FLAGGED));
    EXPECT_THAT(first.err, HasSubstr(" 10%  Dateien laden, hashen und deduplizieren.\n"));
    EXPECT_THAT(first.err, HasSubstr("100%  Webseitenlauf abgeschlossen: 3 EXE-Links, 2 eindeutige Dateien"));

    const std::size_t before = standin->requests().size();
    const ProcessResult second = start({"--website", start_url});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(api_requests(before).empty());
    std::size_t not_modified = 0;
    const auto log = standin->requests();
    for (std::size_t i = before; i < log.size(); ++i) {
        if (log[i].value("path", "").ends_with(".exe")) {
            EXPECT_EQ(log[i]["status"], 304) << log[i].dump();
            ++not_modified;
        }
    }
    EXPECT_EQ(not_modified, 3u);
    EXPECT_THAT(second.err, HasSubstr("Unverändert, Cache genutzt: "));
    EXPECT_THAT(second.err, HasSubstr("VT-Bericht aus 7-Tage-Cache: "));
    EXPECT_THAT(second.err, Not(HasSubstr("Aktualisiert: ")));
    // Text form: the summary, what changed since the first scan, the flagged download with its addresses
    // below the start address and its engines, how to get the vendor reports, and where the run file is.
    EXPECT_THAT(second.out,
                ::testing::MatchesRegex(
                    "Webseitenlauf abgeschlossen: 3 EXE-Links, 2 eindeutige Dateien, 0 Uploads, 1 "
                    "mit Meldung, 1 ohne Meldung, 0 unbekannt, 0 Fehler\\. HTML-Protokoll: "
                    "[^\n]+\\.html-urls\\.txt\n"
                    "Änderungen seit dem Lauf vom [^\n]+: 0 neu, 0 bereinigt, 2 weiterhin\\.\n"
                    "  Weiterhin: downloads/tool-setup\\.exe – ESET-NOD32, Microsoft\n"
                    "Meldung 2/9: downloads/tool-setup\\.exe, mirror/tool-setup\\.exe\n"
                    "    ESET-NOD32: a variant of Win32/Packed\\.Generic\\.ABC\n"
                    "    Microsoft: Trojan:Win32/Wacatac\\.B!ml\n"
                    "Meldungen an die Hersteller vorbereiten: [^\n]+\n"
                    "Laufstand: [^\n]+/website-runs/state/[0-9a-f]{16}\\.json\n"));
}

TEST_F(WebsiteScanTest, AddressChecksAndFailedDownloads) {
    for (const std::string address : {"www.example.org", "ftp://example.org/"}) {
        const ProcessResult refused = start({"--website", address});
        EXPECT_EQ(refused.status, 2) << address;
        EXPECT_EQ(refused.err, "Bitte eine vollständige Adresse mit https:// oder http:// eingeben.\n");
        EXPECT_EQ(refused.out, "");
    }
    EXPECT_EQ(start({"--website", standin->site_url(), "--check", "x.exe"}).status, 2);
    EXPECT_TRUE(api_requests().empty());

    // A link that leads to an HTML page, or to nothing, is an error of that address with its own cause;
    // the run completes with status 5.
    write_file(site / "index.html",
               R"(<a href="downloads/tool-setup.exe">ok</a> <a href="docs/setup.exe">kaputt</a>
<a href="downloads/fehlt.exe">fehlt</a>)");
    fs::create_directories(site / "docs" / "setup.exe");
    write_file(site / "docs" / "setup.exe" / "index.html", "<p>Bitte anmelden</p>");
    const ProcessResult partial = start({"--website", standin->site_url() + "/", "--json"});
    EXPECT_EQ(partial.status, 5) << partial.err;
    const auto payload = nlohmann::json::parse(partial.out);
    EXPECT_EQ(payload["errors"], 4);
    ASSERT_EQ(payload["results"].size(), 3u);
    std::map<std::string, std::string> errors;
    for (const auto& record : payload["results"]) {
        if (record["status"] == "error") {
            EXPECT_EQ(record["sha256"], "");
            errors[record["source_urls"][0].get<std::string>()] = record["error"].get<std::string>();
        }
    }
    EXPECT_THAT(errors[standin->site_url() + "/downloads/fehlt.exe"], HasSubstr("HTTP 404"));
    EXPECT_THAT(errors[standin->site_url() + "/docs/setup.exe"], Not(HasSubstr("Keine lokale Datei")));
    const ProcessResult partial_text = start({"--website", standin->site_url() + "/"});
    EXPECT_EQ(partial_text.status, 5);
    EXPECT_THAT(partial_text.out, HasSubstr("\nFehler: downloads/fehlt.exe – " +
                                            errors[standin->site_url() + "/downloads/fehlt.exe"] + "\n"));
}

// Pages the site cannot serve, a redirect loop and a server that closes without an answer, are errors of
// the scan, which goes on to the downloads and ends with status 5; a link whose encoded dots climb out of
// the subtree is not followed.
TEST_F(WebsiteScanTest, PagesThatCannotBeReadAreScanErrorsAndTheScanGoesOn) {
    write_file(site / "index.html", R"(<a href="loop.html">Schleife</a> <a href="closed.html">zu</a>
<a href="%2e%2e/%2e%2e/outside.html">draußen</a> <a href="more.html">mehr</a>)");
    write_file(site / "more.html", R"(<a href="downloads/tool-setup.exe">Installer</a>)");
    write_file(site / "loop.html", "nie gelesen");
    write_file(site / "closed.html", "nie gelesen");
    write_file(dir / "faults.json", R"([
        {"path": "^/site/loop\\.html", "status": 302, "headers": {"Location": "/site/loop.html"}},
        {"path": "^/site/closed\\.html", "close": true}])");

    const ProcessResult result = start({"--website", standin->site_url() + "/", "--json"});
    ASSERT_EQ(result.status, 5) << result.err;
    const auto payload = nlohmann::json::parse(result.out);
    EXPECT_EQ(payload["errors"], 2);
    ASSERT_EQ(payload["results"].size(), 1u);
    EXPECT_EQ(payload["results"][0]["sha256"], FLAGGED);
    const std::string log = read_file(payload["html_log_path"].get<std::string>());
    const std::string logged_site = std::string("\t").append(standin->site_url());
    EXPECT_THAT(log, HasSubstr(logged_site + "/loop.html\tnicht gelesen: Zu viele Weiterleitungen.\n"));
    EXPECT_THAT(log, HasSubstr(logged_site +
                               "/closed.html\tnicht gelesen: Der Server hat ohne Antwort geschlossen.\n"));
    for (const auto& request : standin->requests()) {
        EXPECT_THAT(request.value("path", ""), Not(HasSubstr("outside")));
    }
    const auto state = nlohmann::json::parse(read_file(payload["state_path"].get<std::string>()));
    EXPECT_EQ(state["status"], "completed");
    EXPECT_THAT(state["scan_errors"].dump(), HasSubstr("Zu viele Weiterleitungen."));
}

// The service refuses every connection: after three files in a row have failed all their attempts the
// scan stops with status 4 and one line, instead of trying the remaining downloads; the run file keeps
// what was done.
TEST_F(WebsiteScanTest, AnUnreachableServiceStopsTheScanAfterThreeFilesInARow) {
    std::string links;
    for (const std::string name : {"eins", "zwei", "drei", "vier", "fuenf"}) {
        write_file(site / "dl" / (name + ".exe"), "MZ " + name + "\n");
        links += "<a href=\"dl/" + name + ".exe\">" + name + "</a>\n";
    }
    write_file(site / "index.html", links);
    write_file(dir / "faults.json", R"([{"path": "^/api/v3/files/", "close": true}])");

    const ProcessResult stopped = start({"--website", standin->site_url() + "/", "--json"});
    EXPECT_EQ(stopped.status, 4) << stopped.err;
    const std::string line =
        "VirusTotal ist nicht erreichbar: 3 Dateien in Folge sind nach allen Wiederholungen gescheitert. Der "
        "Lauf ist gespeichert; derselbe Befehl setzt ihn später fort.";
    EXPECT_THAT(stopped.err, ::testing::EndsWith("\n" + line + "\n"));
    EXPECT_EQ(nlohmann::json::parse(stopped.out), nlohmann::json({{"error", line}, {"exit_status", 4}}));
    std::set<std::string> asked;
    for (const std::string& request : api_requests()) {
        asked.insert(request);
    }
    EXPECT_EQ(asked.size(), 3u);
}

// A refused key stops the scan at the first file, with the hint about the key.
TEST_F(WebsiteScanTest, ARefusedKeyStopsTheScanAtTheFirstFile) {
    std::string links;
    for (const std::string name : {"eins", "zwei", "drei"}) {
        write_file(site / "dl" / (name + ".exe"), "MZ " + name + "\n");
        links += "<a href=\"dl/" + name + ".exe\">" + name + "</a>\n";
    }
    write_file(site / "index.html", links);
    write_file(dir / "faults.json", R"([{"path": "^/api/v3/files/", "status": 401}])");

    const ProcessResult stopped = start({"--website", standin->site_url() + "/"});
    EXPECT_EQ(stopped.status, 4) << stopped.err;
    EXPECT_THAT(stopped.err, HasSubstr("Hinweis: VirusTotal hat den API-Schlüssel abgelehnt."));
    EXPECT_EQ(api_requests().size(), 1u);
}

}  // namespace
}  // namespace mcd::testing
