// The forecast of a website run: planned from the address's last run and the cached downloads without
// any request or write, announced by the run before its first question to the service, and held by what
// the run then sends.

#include "core/website_workflow/run_plan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "core/service/vt_client.h"
#include "core/service/vt_report_cache.h"
#include "core/single_file/hashing.h"
#include "core/website_workflow/download.h"
#include "core/website_workflow/run_store.h"
#include "core/website_workflow/runner.h"
#include "support/test_support.h"
#include "unit/core/website_workflow/fake_http.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;
using mcd::testing::FakeHttpClient;
using mcd::testing::FakeRoute;
using mcd::testing::RecordedRequest;
using ::testing::HasSubstr;

constexpr const char* VT = "https://vt.test/api/v3";

// Serialises the body at once, so a route keeps its own text and repeats it unchanged for each
// request it answers.
FakeRoute json_answer(const Json& body, int status = 200) {
    FakeRoute route;
    route.status = status;
    route.headers = {{"Content-Type", "application/json"}};
    route.body = body.dump();
    return route;
}

// A finished report with a single engine that found nothing. The id repeats the hash that was
// asked for, so the answer belongs to the file in question.
FakeRoute report_of(const std::string& sha256) {
    return json_answer({{"data",
                         {{"id", sha256},
                          {"attributes",
                           {{"last_analysis_stats", {{"undetected", 1}}},
                            {"last_analysis_results",
                             {{"Alpha", {{"category", "undetected"}, {"engine_name", "Alpha"}}}}}}}}}});
}

// Maps each path below the folder to its size, with 0 for folders. Two listings compare equal only
// if no entry was added, removed or resized in between.
std::map<std::string, std::uintmax_t> listing(const fs::path& folder) {
    std::map<std::string, std::uintmax_t> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        files[entry.path().string()] = entry.is_regular_file() ? entry.file_size() : 0;
    }
    return files;
}

class WebsitePlanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        VirusTotalClientOptions options;
        options.session = vt;
        // 1800 / 20 gives 90 intervals, and the poll at the start makes 91. The upper bound in the
        // first test is built on this number, so both change together.
        options.min_interval_seconds = 20;  // one wait of 1800 s: at most 91 polls
        options.clock = &clock;
        options.api_base = VT;
        // Kept inside temp, so that a write to the quota state would show in the listings that
        // quiet_plan compares.
        options.quota_state_path = temp / "vt-api-quota.json";
        client = std::make_unique<VirusTotalClient>(std::string(64, 'a'), options);

        site->route("https://h/downloads", FakeRoute::redirect("/downloads/"));
        site->route("https://h/downloads/",
                    FakeRoute::html(R"(<a href="a.exe">A</a> <a href="mirror/a.exe">A</a>
            <a href="b.exe">B</a> <a href="c.exe">C</a> <a href="page.exe">Seite</a>)"));
        // a.exe and mirror/a.exe carry the same bytes. Together with page.exe below, the page
        // therefore links five addresses that yield three distinct contents.
        for (const auto& [name, content] : std::map<std::string, std::string>{{"a.exe", "MZ A"},
                                                                              {"mirror/a.exe", "MZ A"},
                                                                              {"b.exe", "MZ B"},
                                                                              {"c.exe", "MZ unbekannt C"}}) {
            site->route("https://h/downloads/" + name, FakeRoute::file(content, {{"ETag", "\"1\""}}));
        }
        // Linked like a program but answered with a page, so this address is found among the links
        // and still gives no file.
        site->route("https://h/downloads/page.exe", FakeRoute::html("<html>Anmelden</html>"));
        sha_a = sha_of("MZ A");
        sha_b = sha_of("MZ B");
        sha_c = sha_of("MZ unbekannt C");
        vt->route(std::string(VT) + "/files/" + sha_a, report_of(sha_a));
        vt->route(std::string(VT) + "/files/" + sha_b, report_of(sha_b));
        // The count lives in the handler's mutable copy, because the local variable is gone once
        // SetUp returns. The first question about C gets a 404, and later ones get the report, as
        // if the upload had made the file known.
        int asked_c = 0;
        vt->route(std::string(VT) + "/files/" + sha_c, [this, asked_c](const RecordedRequest&) mutable {
            return ++asked_c <= 1
                       ? json_answer({{"error", {{"code", "NotFoundError"}, {"message", "nicht da"}}}}, 404)
                       : report_of(sha_c);
        });
        vt->route(std::string(VT) + "/files",
                  json_answer({{"data", {{"type", "analysis"}, {"id", "an-c"}}}}));
        // The first poll answers queued and the second completed, so waiting for the one analysis
        // costs exactly two requests.
        int polls = 0;
        vt->route(std::string(VT) + "/analyses/an-c", [polls](const RecordedRequest&) mutable {
            return json_answer(
                {{"data", {{"attributes", {{"status", ++polls >= 2 ? "completed" : "queued"}}}}}});
        });
    }

    // Hashes by way of a scratch file, since sha256_file takes a path. The file is removed again
    // and leaves nothing behind in temp.
    std::string sha_of(const std::string& content) {
        mcd::testing::write_file(temp / "hash-input", content);
        const std::string sha = sha256_file(temp / "hash-input");
        fs::remove(temp / "hash-input");
        return sha;
    }

    // Opens a second store on the folder that run() fills, so the plan sees earlier runs through
    // what is on disk and not through state held by the other store object. The constant random
    // source keeps repeated plans comparable.
    WebsiteRunPlan plan(bool allow_upload) {
        WebsitePlanOptions options;
        options.store = std::make_shared<WebsiteScanStore>(temp / "website-runs", 30, &clock, false);
        options.cache_dir = temp / "website-cache";
        options.report_cache = report_cache;
        options.clock = &clock;
        options.random = [] { return 0.5; };
        return plan_website_run(*client, "https://h/downloads", allow_upload, options);
    }

    // Performs a real run against the fake site and service and returns the forecast passed to
    // on_forecast. The result stays empty if the runner announces nothing, so the tests assert on
    // it before reading it.
    std::optional<RequestForecast> run(bool allow_upload) {
        std::optional<RequestForecast> announced;
        WebsiteScanRunnerOptions options;
        options.cache_dir = temp / "website-cache";
        options.store = store;
        options.report_cache = report_cache;
        options.http = site;
        options.clock = &clock;
        options.on_forecast = [&announced](const RequestForecast& forecast) { announced = forecast; };
        WebsiteScanRunner(*client, std::move(options)).run("https://h/downloads", allow_upload);
        return announced;
    }

    // The plan neither fetches nor sends nor writes.
    WebsiteRunPlan quiet_plan(bool allow_upload) {
        // All three states are taken before plan() is called, so a difference afterwards can only
        // come from planning.
        const auto before = listing(temp.path());
        const std::size_t site_requests = site->requests().size();
        const std::size_t vt_requests = vt->requests().size();
        WebsiteRunPlan planned = plan(allow_upload);
        EXPECT_EQ(listing(temp.path()), before);
        EXPECT_EQ(site->requests().size(), site_requests);
        EXPECT_EQ(vt->requests().size(), vt_requests);
        return planned;
    }

    // Members are built in the order of declaration: temp and clock must come before the report
    // cache and the store, which use them in their initialisers. The client stands after the
    // clock, so it is destroyed before the clock it points to.
    mcd::testing::TempDir temp;
    support::VirtualClock clock{support::from_unix_seconds(1765800000)};
    std::shared_ptr<FakeHttpClient> site = std::make_shared<FakeHttpClient>();
    std::shared_ptr<FakeHttpClient> vt = std::make_shared<FakeHttpClient>();
    std::shared_ptr<VirusTotalReportCache> report_cache =
        std::make_shared<VirusTotalReportCache>(temp / "vt-report-cache.json", &clock);
    std::shared_ptr<WebsiteScanStore> store =
        std::make_shared<WebsiteScanStore>(temp / "website-runs", 30, &clock);
    std::unique_ptr<VirusTotalClient> client;
    std::string sha_a, sha_b, sha_c;
};

// The stages build on each other: a plan without history, a run without uploads, a plan from that
// run, a run with uploads, and a plan after a cached download is deleted. Moving one stage changes
// the numbers expected in the later ones.
TEST_F(WebsitePlanTest, PlanAnnouncedForecastAndSentRequestsAgree) {
    // No run of the address yet: nothing is known before the links are searched.
    const WebsiteRunPlan first = quiet_plan(false);
    EXPECT_EQ(first.addresses, 0u);
    // The maximum of 0 covers only what is known so far. The complete flag, which is false here,
    // tells a caller not to read it as a promise that nothing will be sent.
    EXPECT_EQ(first.forecast.total().max, 0);
    EXPECT_FALSE(first.forecast.complete);
    EXPECT_THAT(first.forecast.notes.front(), HasSubstr("noch keinen gespeicherten Lauf"));

    // New files, no uploads: one question per content (the HTML page gives no file and no request).
    std::optional<RequestForecast> announced = run(false);
    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->lookups, 3);
    EXPECT_TRUE(announced->total().exact());
    EXPECT_EQ(vt->requests().size(), 3u);

    // From the last run and the cached downloads: the unknown file will be uploaded without asking again.
    clock.advance(3600);
    const WebsiteRunPlan planned = quiet_plan(true);
    // The addresses are a.exe, mirror/a.exe, b.exe, c.exe and page.exe. The first two share one
    // content, which leaves three unique files.
    EXPECT_EQ(planned.addresses, 5u);
    EXPECT_EQ(planned.unique_files, 3u);
    EXPECT_EQ(planned.not_cached, 1u);
    EXPECT_EQ(planned.failed_before, 1u);  // the HTML page: not counted
    EXPECT_EQ(planned.forecast.lookups, 0);
    EXPECT_EQ(planned.forecast.uploads.min, 1);
    EXPECT_EQ(planned.forecast.uploads.max, 1);
    EXPECT_THAT(planned.forecast.notes[1], HasSubstr("1 Adressen lieferten beim letzten Lauf keine Datei"));
    EXPECT_THAT(planned.forecast.notes.front(), HasSubstr("Grundlage: die 5 EXE-Adressen des letzten Laufs"));

    // Drops the three questions of the first run, so that the count below covers the second run
    // alone.
    vt->clear_requests();
    announced = run(true);
    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->total().min, planned.forecast.total().min);
    EXPECT_EQ(announced->total().max, planned.forecast.total().max);
    // The least possible is one upload, one poll and one report. The most is one upload, 91 polls
    // and one report, which makes 93.
    EXPECT_EQ(announced->total().min, 3);
    EXPECT_EQ(announced->total().max, 1 + 91 + 1);
    const auto sent = static_cast<long long>(vt->requests().size());
    EXPECT_EQ(sent, 1 + 2 + 1);  // upload, two polls, the report
    // The four requests sent must lie within 3 to 93, for the announced forecast as well as for
    // the planned one.
    EXPECT_GE(sent, announced->total().min);
    EXPECT_LE(sent, *announced->total().max);
    EXPECT_GE(sent, planned.forecast.total().min);
    EXPECT_LE(sent, *planned.forecast.total().max);

    // A download the cache has dropped is taken from the last run: still settled, nothing to ask.
    fs::remove(_cache_path(temp / "website-cache", "https://h/downloads/b.exe"));
    const WebsiteRunPlan pruned = quiet_plan(false);
    // b.exe now joins the one address that had no cached download before. The unique files stay at
    // three because its content is still known from the saved run, and C got its report in the
    // second run.
    EXPECT_EQ(pruned.not_cached, 2u);
    EXPECT_EQ(pruned.unique_files, 3u);
    EXPECT_EQ(pruned.forecast.total().max, 0);
}

// The store accepts an address like this and keys it as given, while the plan refuses it with an
// exception.
TEST_F(WebsitePlanTest, AStartAddressWithoutCanonicalFormIsRefused) {
    WebsitePlanOptions options;
    options.cache_dir = temp / "website-cache";
    options.report_cache = report_cache;
    EXPECT_THROW(plan_website_run(*client, "ftp://h/", false, options), std::invalid_argument);
}

}  // namespace
}  // namespace mcd::core
