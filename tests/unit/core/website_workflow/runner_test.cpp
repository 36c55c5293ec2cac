#include "core/website_workflow/runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/service/errors.h"
#include "core/service/vt_client.h"
#include "core/service/vt_report_cache.h"
#include "core/single_file/hashing.h"
#include "core/support/json_file.h"
#include "core/support/time_text.h"
#include "support/test_support.h"
#include "unit/core/website_workflow/fake_http.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;
using mcd::testing::FakeHttpClient;
using mcd::testing::FakeRoute;
using mcd::testing::RecordedRequest;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* VT = "https://vt.test/api/v3";
// The parentheses matter: they give 64 times the letter a, whereas braces would build a
// two-character string from the values 64 and 'a'.
const std::string KEY(64, 'a');

FakeRoute json_answer(const Json& body, int status = 200) {
    FakeRoute route;
    route.status = status;
    route.headers = {{"Content-Type", "application/json"}};
    route.body = body.dump();
    return route;
}

// The numbers agree with the two engines listed: flagged gives 1 malicious and 1 undetected,
// otherwise 0 and 2. Alpha then carries a null result and Beta has no result field at all, so both
// forms are parsed.
FakeRoute file_report(const std::string& sha256, bool flagged) {
    Json results = Json::object();
    results["Alpha"] = {{"category", flagged ? "malicious" : "undetected"},
                        {"engine_name", "Alpha"},
                        {"result", flagged ? Json("Trojan.Test") : Json(nullptr)}};
    results["Beta"] = {{"category", "undetected"}, {"engine_name", "Beta"}};
    return json_answer(
        {{"data",
          {{"id", sha256},
           {"attributes",
            {{"last_analysis_date", 1700000000},
             {"last_analysis_stats", {{"malicious", flagged ? 1 : 0}, {"undetected", flagged ? 1 : 2}}},
             {"last_analysis_results", results}}}}}});
}

FakeRoute not_found() {
    return json_answer({{"error", {{"code", "NotFoundError"}, {"message", "File not found"}}}}, 404);
}

// A download that answers 304 to a matching If-None-Match.
FakeHttpClient::Handler versioned_file(std::string content) {
    // The content is captured by copy because the handler outlives the call that made it. The tag
    // is just the quoted length, "13" for both tool A and tool B; that is enough since each
    // address has its own handler.
    return [content](const RecordedRequest& request) {
        const std::string tag = "\"" + std::to_string(content.size()) + "\"";
        // A request without the header compares unequal to the tag and gets the full file.
        if (support::find_header(request.headers, "If-None-Match") == tag) {
            FakeRoute unchanged;
            unchanged.status = 304;
            return unchanged;
        }
        return FakeRoute::file(content, {{"ETag", tag}});
    };
}

// Member order matters: the caches and the store are built from the temporary folder and the
// clock, so those two are declared first. Destruction runs backwards, so the client goes before
// the clock it points to.
class WebsiteRunnerTest : public ::testing::Test {
  protected:
    mcd::testing::TempDir temp;
    // Noon UTC: the local daily limit then means a pause of more than an hour.
    support::VirtualClock clock{support::from_unix_seconds(1765800000)};
    std::shared_ptr<FakeHttpClient> site = std::make_shared<FakeHttpClient>();
    std::shared_ptr<FakeHttpClient> vt = std::make_shared<FakeHttpClient>();
    std::shared_ptr<VirusTotalReportCache> report_cache =
        std::make_shared<VirusTotalReportCache>(temp / "vt-report-cache.json", &clock);
    std::shared_ptr<WebsiteScanStore> store =
        std::make_shared<WebsiteScanStore>(temp / "website-runs", 30, &clock);
    std::vector<std::tuple<std::string, std::string, int>> progress;
    std::vector<WebsiteFileResult> snapshots;
    std::unique_ptr<VirusTotalClient> client;
    std::string sha_a, sha_b, sha_c;

    void SetUp() override {
        make_client(500);
        sha_a = sha_of("MZ Werkzeug A");
        sha_b = sha_of("MZ Werkzeug B");
        sha_c = sha_of("MZ unbekannt C");
        site->route("https://h/downloads", FakeRoute::redirect("/downloads/"));
        // Four links cover the cases of one scan: a flagged file, the same content under a second
        // address, a harmless file, and an .exe address that answers with a web page.
        site->route("https://h/downloads/",
                    FakeRoute::html(R"(<a href="a.exe">A</a> <a href="/downloads/mirror/a.exe">A
            (Spiegel)</a> <a href="b.exe">B</a> <a href="page.exe">Seite</a>)"));
        site->route("https://h/downloads/a.exe", versioned_file("MZ Werkzeug A"));
        site->route("https://h/downloads/mirror/a.exe", versioned_file("MZ Werkzeug A"));
        site->route("https://h/downloads/b.exe", versioned_file("MZ Werkzeug B"));
        site->route("https://h/downloads/page.exe", FakeRoute::html("<html>Bitte anmelden</html>"));
        vt->route(std::string(VT) + "/files/" + sha_a, file_report(sha_a, true));
        vt->route(std::string(VT) + "/files/" + sha_b, file_report(sha_b, false));
    }

    // Replaces the client, so a test has to call it before it creates a runner, which is given a
    // reference to the current one. With no interval and no reserve the whole daily quota is
    // usable at once. The quota state is a file in the temporary folder.
    void make_client(int daily_quota) {
        VirusTotalClientOptions options;
        options.session = vt;
        options.min_interval_seconds = 0;
        options.clock = &clock;
        options.api_base = VT;
        options.daily_quota = daily_quota;
        options.daily_reserve = 0;
        options.quota_state_path = temp / "vt-api-quota.json";
        client = std::make_unique<VirusTotalClient>(KEY, options);
    }

    // Hashes through the real file function, so the fake report addresses match what a scan
    // computes. The scratch file is overwritten on each call and lies outside the download cache.
    std::string sha_of(const std::string& content) {
        const fs::path file = temp / "hash-input";
        mcd::testing::write_file(file, content);
        return sha256_file(file);
    }

    // The default of 0 selects the built-in cache limit, as the last test confirms. Both callbacks
    // write into the fixture, so a runner must not outlive it.
    WebsiteScanRunner runner(std::uint64_t cache_max_bytes = 0) {
        WebsiteScanRunnerOptions options;
        options.cache_max_bytes = cache_max_bytes;
        options.progress = [this](const std::string& stage, const std::string& message, int percent) {
            progress.emplace_back(stage, message, percent);
        };
        // The record arrives by value, so a stored snapshot keeps the state of its moment even if
        // the run later changes that record.
        options.on_record = [this](WebsiteFileResult record) { snapshots.push_back(std::move(record)); };
        options.cache_dir = temp / "website-cache";
        options.store = store;
        options.report_cache = report_cache;
        options.http = site;
        options.clock = &clock;
        return WebsiteScanRunner(*client, std::move(options));
    }

    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& [stage, message, percent] : progress) {
            out.push_back(message);
        }
        return out;
    }
    // Cuts the API base off each address, so an expectation reads as method and path, such as "GET
    // /files/" plus the hash. It expects every recorded address to begin with that base.
    std::vector<std::string> vt_paths() const {
        std::vector<std::string> out;
        for (const auto& request : vt->requests()) {
            out.push_back(request.method + " " + request.url.substr(std::string(VT).size()));
        }
        return out;
    }
};

TEST_F(WebsiteRunnerTest, MergesEqualDownloadsAndRecordsEveryFailure) {
    auto scan = runner();
    const WebsiteRunResult result = scan.run("https://h/downloads", false);

    EXPECT_EQ(result.files_found, 4);
    EXPECT_EQ(result.unique_files(), 3);
    EXPECT_EQ(result.duplicates(), 1);
    EXPECT_EQ(result.errors(), 2);
    ASSERT_EQ(result.records.size(), 3u);
    const WebsiteFileResult& flagged = result.records[0];
    EXPECT_EQ(flagged.status, "warning");
    EXPECT_EQ(flagged.sha256(), sha_a);
    EXPECT_THAT(flagged.all_urls(),
                ElementsAre("https://h/downloads/a.exe", "https://h/downloads/mirror/a.exe"));
    EXPECT_EQ(flagged.detection_count(), 1u);
    const WebsiteFileResult& failed = result.records[1];
    EXPECT_EQ(failed.status, "error");
    EXPECT_EQ(failed.source_url, "https://h/downloads/page.exe");
    EXPECT_FALSE(failed.local_file.has_value());
    // The failed download's own cause, not a general text.
    EXPECT_EQ(failed.error,
              "Der EXE-Link liefert nach Weiterleitung HTML statt einer Datei: https://h/downloads/page.exe "
              "(Content-Type: text/html; charset=utf-8).");
    EXPECT_EQ(result.records[2].status, "clean");
    EXPECT_THAT(
        result.scan_errors,
        ElementsAre("https://h/downloads/page.exe: Der EXE-Link liefert nach Weiterleitung HTML statt einer "
                    "Datei: https://h/downloads/page.exe (Content-Type: text/html; charset=utf-8)."));
    // One question per distinct content.
    EXPECT_THAT(vt_paths(), ElementsAre("GET /files/" + sha_a, "GET /files/" + sha_b));

    const Json saved = support::read_json_file(*result.state_path).value();
    std::vector<std::string> keys;
    for (const auto& [key, value] : saved.items()) {
        keys.push_back(key);
    }
    EXPECT_THAT(keys, ElementsAre("schema_version", "base_url", "status", "phase", "errors", "records",
                                  "files_found", "scan_urls", "scan_errors", "summary"));
    EXPECT_EQ(saved["status"], "completed");
    EXPECT_EQ(saved["phase"], "completed");
    EXPECT_EQ(saved["records"][0]["source_urls"], Json::array({"https://h/downloads/mirror/a.exe"}));
    EXPECT_EQ(saved["summary"]["errors"], 2);
    EXPECT_EQ(result.state_path->parent_path(), scan.state_dir());
    EXPECT_EQ(mcd::testing::read_file(*result.html_log_path),
              "Untersuchte HTML-Seiten (laufende Nummer und URL)\n0001\thttps://h/downloads\n");
    EXPECT_EQ(
        result.message(),
        "Webseitenlauf abgeschlossen: 4 EXE-Links, 3 eindeutige Dateien, 0 Uploads, 1 mit Meldung, 1 ohne "
        "Meldung, 0 unbekannt, 2 Fehler. HTML-Protokoll: " +
            result.html_log_path->string());

    const auto& p = progress;
    EXPECT_EQ(p.front(),
              std::make_tuple(std::string("crawl"),
                              std::string("Webseiten-Links werden auf https://h/downloads gesucht."), 1));
    EXPECT_THAT(p, Contains(std::make_tuple(std::string("crawl"),
                                            std::string("4 EXE-Dateien auf der Webseite gefunden."), 3)));
    EXPECT_THAT(p, Contains(std::make_tuple(std::string("download"),
                                            std::string("Dateien laden, hashen und deduplizieren."), 10)));
    EXPECT_THAT(
        p, Contains(std::make_tuple(std::string("download"),
                                    std::string("[1/4] Prüfe EXE-Quelle: https://h/downloads/a.exe"), 18)));
    EXPECT_THAT(p, Contains(std::make_tuple(std::string("download"),
                                            "[1/4] Aktualisiert: " + std::string("a.exe"), 18)));
    EXPECT_THAT(p,
                Contains(std::make_tuple(
                    std::string("query"),
                    std::string("3 eindeutige Dateien; 2 Hashes werden bei VirusTotal neu abgefragt."), 48)));
    EXPECT_THAT(
        p, Contains(std::make_tuple(std::string("query"), std::string("[3/3] Hash-Abfrage: page.exe"), 84)));
    EXPECT_THAT(p, Contains(std::make_tuple(std::string("analysis"),
                                            std::string("Auf offene Analysen warten."), 84)));
    EXPECT_EQ(p.back(), std::make_tuple(std::string("completed"), result.message(), 100));
    // Snapshots: downloads (one per address), then the decisions of the query phase.
    ASSERT_EQ(snapshots.size(), 7u);
    EXPECT_TRUE(snapshots[0].source_urls.empty());
    EXPECT_THAT(snapshots[2].source_urls, ElementsAre("https://h/downloads/mirror/a.exe"));
}

TEST_F(WebsiteRunnerTest, SecondScanDownloadsNothingAndAsksNothing) {
    runner().run("https://h/downloads", false);
    vt->clear_requests();
    site->clear_requests();
    progress.clear();
    clock.advance(3600);

    const WebsiteRunResult again = runner().run("https://h/downloads", false);

    EXPECT_TRUE(vt->requests().empty());
    for (const auto& request : site->requests()) {
        if (request.url.ends_with("a.exe") || request.url.ends_with("b.exe")) {
            EXPECT_TRUE(support::find_header(request.headers, "If-None-Match").has_value()) << request.url;
        }
    }
    // The failed address has no hash: nothing is due, and it is not counted as one.
    EXPECT_THAT(messages(), Contains("3 eindeutige Dateien; 0 Hashes werden bei VirusTotal neu abgefragt."));
    EXPECT_THAT(messages(), Contains("[1/4] Unverändert, Cache genutzt: " + std::string("a.exe")));
    EXPECT_THAT(messages(), Contains("[1/3] VT-Bericht aus 7-Tage-Cache: " + std::string("a.exe")));
    EXPECT_EQ(again.records[0].status, "warning");
    // The first run's file went to the history.
    EXPECT_EQ(store->list_runs().size(), 2u);
}

TEST_F(WebsiteRunnerTest, UploadsUnknownFilesOnlyWhenAllowed) {
    site->route("https://h/downloads/", FakeRoute::html(R"(<a href="c.exe">C</a>)"));
    site->route("https://h/downloads/c.exe", versioned_file("MZ unbekannt C"));
    int report_requests = 0;
    vt->route(std::string(VT) + "/files/" + sha_c, [&](const RecordedRequest&) {
        return ++report_requests <= 1 ? not_found() : file_report(sha_c, true);
    });
    vt->route(std::string(VT) + "/files", json_answer({{"data", {{"type", "analysis"}, {"id", "an-c"}}}}));
    vt->route(std::string(VT) + "/analyses/an-c",
              json_answer({{"data", {{"attributes", {{"status", "completed"}}}}}}));

    const WebsiteRunResult refused = runner().run("https://h/downloads", false);
    ASSERT_EQ(refused.records.size(), 1u);
    EXPECT_EQ(refused.records[0].status, "unknown");
    EXPECT_FALSE(refused.records[0].uploaded);
    EXPECT_THAT(vt_paths(), ElementsAre("GET /files/" + sha_c));

    vt->clear_requests();
    const WebsiteRunResult uploaded = runner().run("https://h/downloads", true);
    // The recent not-found answer is not asked again before the upload.
    EXPECT_THAT(vt_paths(), ElementsAre("POST /files", "GET /analyses/an-c", "GET /files/" + sha_c));
    ASSERT_EQ(uploaded.records.size(), 1u);
    EXPECT_EQ(uploaded.records[0].status, "warning");
    EXPECT_TRUE(uploaded.records[0].uploaded);
    EXPECT_EQ(uploaded.records[0].analysis_id, "an-c");
    EXPECT_EQ(uploaded.uploads(), 1);
    EXPECT_THAT(messages(), Contains("[1/1] Ergebnis prüfen: " + std::string("c.exe")));
    EXPECT_EQ(report_cache->get(sha_c)->status, "warning");
}

// A scan stopped while its upload was under way: the service may have the file, so the next scan asks
// by hash instead of trusting the cached "unknown", and uploads only because the service still does not
// know it; once it does, nothing is uploaded again.
TEST_F(WebsiteRunnerTest, AnUploadThatMayHaveReachedTheServiceIsAskedByHashNextTime) {
    site->route("https://h/downloads/", FakeRoute::html(R"(<a href="c.exe">C</a>)"));
    site->route("https://h/downloads/c.exe", versioned_file("MZ unbekannt C"));
    bool known = false;
    vt->route(std::string(VT) + "/files/" + sha_c,
              [&](const RecordedRequest&) { return known ? file_report(sha_c, false) : not_found(); });
    std::stop_source stop;
    vt->route(std::string(VT) + "/files", [&](const RecordedRequest&) {
        known = true;  // the service took it, the answer is lost
        stop.request_stop();
        return FakeRoute::broken(support::HttpError::Kind::cancelled);
    });

    EXPECT_EQ(runner().run("https://h/downloads", false).records[0].status, "unknown");
    vt->clear_requests();
    EXPECT_THROW(runner().run("https://h/downloads", true, stop.get_token()), VirusTotalError);
    EXPECT_THAT(vt_paths(), ElementsAre("POST /files"));
    EXPECT_FALSE(report_cache->get(sha_c).has_value());

    vt->clear_requests();
    const WebsiteRunResult again = runner().run("https://h/downloads", true);
    EXPECT_THAT(vt_paths(), ElementsAre("GET /files/" + sha_c));
    ASSERT_EQ(again.records.size(), 1u);
    EXPECT_EQ(again.records[0].status, "clean");
    EXPECT_FALSE(again.records[0].uploaded);
}

TEST_F(WebsiteRunnerTest, AnEmptyDownloadIsNeverUploadedAndSaysWhy) {
    site->route("https://h/downloads/", FakeRoute::html(R"(<a href="leer.exe">L</a>)"));
    site->route("https://h/downloads/leer.exe", versioned_file(""));
    const std::string sha_empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    vt->route(std::string(VT) + "/files/" + sha_empty, [](const RecordedRequest&) { return not_found(); });
    const WebsiteRunResult result = runner().run("https://h/downloads", true);
    EXPECT_THAT(vt_paths(), ElementsAre("GET /files/" + sha_empty));
    ASSERT_EQ(result.records.size(), 1u);
    const WebsiteFileResult& record = result.records[0];
    EXPECT_EQ(record.status, "unknown");
    EXPECT_FALSE(record.uploaded);
    EXPECT_EQ(record.skip_reason, "Upload ausgelassen: Die Datei ist leer (0 Byte).");
    // Saved with the run; a record without a reason is saved as before, without the member.
    EXPECT_EQ(WebsiteFileResult::from_dict(record.as_dict()).skip_reason, record.skip_reason);
    EXPECT_FALSE(WebsiteFileResult{}.as_dict().contains("skip_reason"));
}

TEST_F(WebsiteRunnerTest, CacheLimitNeverTakesTheScansOwnFiles) {
    // Room for two of the three 13-byte downloads: the third would have to push out one the scan still
    // needs (its upload reads it later), so it fails instead, and the scan says why once.
    const WebsiteRunResult result = runner(30).run("https://h/downloads", false);
    const std::string full =
        "Die Dateien dieses Webseitenlaufs füllen die Webseiten-Cachegrenze von 30 B bereits; sie werden bis "
        "zum Ende des Laufs nicht gelöscht, weitere Dateien können nicht geladen werden.";
    // The general explanation must appear once, at the third of the four addresses. The single
    // failures are listed separately in the scan errors.
    EXPECT_EQ(
        std::count(progress.begin(), progress.end(), std::make_tuple(std::string("download"), full, 36)), 1);
    EXPECT_THAT(
        result.scan_errors,
        Contains("https://h/downloads/mirror/a.exe: Die eingestellte Webseiten-Cachegrenze reicht für "
                 "diese Datei nicht aus."));
    for (const char* url : {"https://h/downloads/a.exe", "https://h/downloads/b.exe"}) {
        EXPECT_TRUE(fs::exists(_cache_path(temp / "website-cache", url))) << url;
    }
    // The refused mirror copy has no hash and cannot merge with tool A, so there are four records
    // here and not three.
    ASSERT_EQ(result.records.size(), 4u);
}

TEST_F(WebsiteRunnerTest, DailyLimitMidQueryMarksTheRestAndTheRunCompletes) {
    // One request per day: the lookup of tool A uses it up, and tool B gets the limit as its
    // error. The run goes on to its normal end.
    make_client(1);
    const WebsiteRunResult result = runner().run("https://h/downloads", false);
    EXPECT_EQ(vt->requests().size(), 1u);
    EXPECT_EQ(result.records[0].status, "warning");
    // The record is searched by hash because its place in the list depends on its outcome.
    const auto clean_or_error =
        std::find_if(result.records.begin(), result.records.end(),
                     [this](const WebsiteFileResult& r) { return r.sha256() == sha_b; });
    ASSERT_NE(clean_or_error, result.records.end());
    EXPECT_EQ(clean_or_error->status, "error");
    EXPECT_THAT(clean_or_error->error, HasSubstr("VirusTotal-Sicherheitsgrenze erreicht: 1/1"));
    EXPECT_EQ(support::read_json_file(*result.state_path).value()["status"], "completed");
}

TEST_F(WebsiteRunnerTest, ShortQuotaPausesAndServerErrorsAreRetried) {
    int calls_b = 0;
    // Tool B fails in two ways before it succeeds: first a quota answer with a 30-second
    // Retry-After, then a server error. The handler refers to the local counter, so it must not be
    // called after this test body ends.
    vt->route(std::string(VT) + "/files/" + sha_b, [&](const RecordedRequest&) {
        ++calls_b;
        if (calls_b == 1) {
            FakeRoute busy =
                json_answer({{"error", {{"code", "QuotaExceededError"}, {"message", "Quota"}}}}, 429);
            busy.headers.emplace_back("Retry-After", "30");
            return busy;
        }
        if (calls_b == 2) {
            return json_answer({{"error", {{"code", "TransientError"}, {"message", "Später"}}}}, 503);
        }
        return file_report(sha_b, false);
    });
    FakeRoute down = json_answer({{"error", {{"code", "TransientError"}, {"message", "Wartung"}}}}, 503);
    // This address keeps failing. The scan gives up after the first try and three repeats, hence
    // the 4 requests, and the record takes over the message of the service.
    vt->route(std::string(VT) + "/files/" + sha_a, down);
    const double slept_before = clock.slept_total();

    const WebsiteRunResult result = runner().run("https://h/downloads", false);

    EXPECT_EQ(calls_b, 3);
    EXPECT_EQ(vt->count(std::string(VT) + "/files/" + sha_a), 4u);
    const auto record_a = std::find_if(result.records.begin(), result.records.end(),
                                       [this](const WebsiteFileResult& r) { return r.sha256() == sha_a; });
    EXPECT_EQ(record_a->status, "error");
    EXPECT_EQ(record_a->error, "Wartung");
    EXPECT_THAT(progress,
                Contains(std::make_tuple(
                    std::string("retry"),
                    std::string("Vorübergehender Fehler bei VirusTotal; 60 Sekunden Pause (Wartung)"), 60)));
    EXPECT_THAT(messages(), Contains(HasSubstr("VirusTotal-Kontingent erreicht; 30 Sekunden Pause (")));
    // Tool A waits three times 60 seconds, tool B 30 for the quota and 60 for the server error,
    // 270 in total. The difference to the earlier value leaves out any sleep before the run.
    EXPECT_NEAR(clock.slept_total() - slept_before, 3 * 60 + 30 + 60, 0.5);
}

TEST_F(WebsiteRunnerTest, CancellationDuringADownloadEndsTheRunAndKeepsTheEntry) {
    // The first run fills the cache entry that the cancelled download must leave alone.
    runner().run("https://h/downloads", false);
    const fs::path entry = _cache_path(temp / "website-cache", "https://h/downloads/a.exe");
    // The new route ignores If-None-Match, so the file is really transferred. Its 8 MiB give the
    // scan room to notice the stop, which is requested from inside the transfer after a piece has
    // arrived.
    FakeRoute changed;
    changed.headers = {{"Content-Type", "application/octet-stream"}};
    changed.generated_bytes = 8u * 1024u * 1024u;
    site->route("https://h/downloads/a.exe", changed);
    std::stop_source stop;
    site->after_piece = [&stop](const std::string& url, std::uint64_t) {
        if (url.ends_with("/a.exe")) {
            stop.request_stop();
        }
    };

    auto scan = runner();
    try {
        scan.run("https://h/downloads", false, stop.get_token());
        FAIL() << "not cancelled";
    } catch (const VirusTotalError& error) {
        EXPECT_STREQ(error.what(), "Webseitenlauf wurde abgebrochen.");
    }
    // The old content is intact and no partial file remains, so an unfinished download does not
    // reach the entry.
    EXPECT_EQ(mcd::testing::read_file(entry), "MZ Werkzeug A");
    EXPECT_FALSE(fs::exists(cache_partial_path(entry)));
    // The state file is left as it was at the time of the stop. A status of "running" on disk can
    // therefore belong to a run that has ended.
    const Json saved = support::read_json_file(store->state_path("https://h/downloads")).value();
    EXPECT_EQ(saved["status"], "running");
    EXPECT_EQ(saved["phase"], "download");
}

TEST_F(WebsiteRunnerTest, InvalidStartAddressWritesOnlyTheNewRunFile) {
    auto scan = runner();
    try {
        // The address is rejected after the run has begun: the state file already exists in its
        // first form with phase "crawl". The exception reaches the caller unchanged.
        scan.run("ftp://host/", false);
        FAIL() << "accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Ungültiger oder nicht erlaubter Startpunkt: ftp://host/");
    }
    const fs::path state = store->state_path("ftp://host/");
    EXPECT_EQ(
        support::read_json_file(state).value().dump(),
        R"({"schema_version":1,"base_url":"ftp://host/","status":"running","phase":"crawl","errors":[],"records":[]})");
    // The log lies beside the state file and shares its key; just the ending ".json" is exchanged.
    // It holds the heading and no address, since no page was requested.
    fs::path log = state;
    log.replace_extension(".html-urls.txt");
    EXPECT_EQ(mcd::testing::read_file(log), "Untersuchte HTML-Seiten (laufende Nummer und URL)\n");
    EXPECT_TRUE(site->requests().empty());
}

TEST_F(WebsiteRunnerTest, ConstructionPrunesTheCache) {
    const fs::path cache = temp / "website-cache";
    fs::create_directories(cache);
    mcd::testing::write_file(cache / "0123456789abcdef-old.exe", std::string(10, 'o'));
    // The last use is 1000 seconds after the epoch, decades before the fixture's clock, so this
    // entry is far too old to keep.
    Json meta = {{"url", "https://h/old.exe"}, {"last_used_at", 1000.0}};
    support::write_json_file(cache_metadata_path(cache / "0123456789abcdef-old.exe"), meta);
    // This file has no metadata beside it, and it must survive the pruning all the same.
    mcd::testing::write_file(cache / "1123456789abcdef-new.exe", std::string(7, 'n'));
    // Creating the runner is enough to prune; no scan is started. What remains is the 7-byte file,
    // and the byte count reported afterwards already reflects the removal.
    auto scan = runner();
    EXPECT_FALSE(fs::exists(cache / "0123456789abcdef-old.exe"));
    EXPECT_EQ(scan.cache_bytes(), 7u);
    EXPECT_EQ(scan.cache_max_bytes(), MAX_WEBSITE_CACHE_BYTES);
}

}  // namespace
}  // namespace mcd::core
