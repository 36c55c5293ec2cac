// Scripted faults, the static site and the process life of the stand-in.

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace mcd::standin_test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class StandinFaultsTest : public StandinTest {
  protected:
    std::filesystem::path faults_path() const { return temp_.path() / "faults.json"; }

    void start_with_faults(const json& rules) {
        write_file(faults_path(), rules.dump());
        start_with_fixture(mcd::testing::StandinOptions().with_faults(faults_path()));
    }

    std::string report_url() const { return standin_->base_url() + "/files/" + FLAGGED_SHA; }

    // Waits until the request log has at least `count` lines.
    bool wait_for_log_lines(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (standin().requests().size() >= count) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
};

TEST_F(StandinFaultsTest, RateLimitRuleIsUsedUpAfterItsTimes) {
    start_with_faults(
        json::array({{{"method", "GET"},
                      {"path", "^/api/v3/files/"},
                      {"status", 429},
                      {"headers", {{"Retry-After", "30"}}},
                      {"body", {{"error", {{"code", "QuotaExceededError"}, {"message", "Quota exceeded"}}}}},
                      {"times", 2}}}));
    for (int i = 0; i < 2; ++i) {
        const HttpAnswer limited = client().get(report_url());
        EXPECT_EQ(limited.status, 429);
        EXPECT_EQ(limited.header("retry-after"), "30");
        EXPECT_EQ(json_of(limited)["error"]["message"], "Quota exceeded");
    }
    EXPECT_EQ(client().get(report_url()).status, 200);

    const std::vector<json> log = standin().requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0]["fault"], 0);
    EXPECT_EQ(log[0]["status"], 429);
    EXPECT_EQ(log[1]["fault"], 0);
    EXPECT_FALSE(log[2].contains("fault"));
    EXPECT_EQ(log[2]["status"], 200);
}

TEST_F(StandinFaultsTest, RulesMatchByMethodAndPathAndCanSkipRequests) {
    start_with_faults(json::array({
        {{"method", "post"}, {"path", "/analyse$"}, {"status", 503}, {"body", "Service Unavailable"}},
        {{"path", "/analyses/"},
         {"skip", 1},
         {"status", 500},
         {"body", "<html>oops"},
         {"content_type", "text/html"}},
        {{"path", "^/api/v3/files/[0-9a-f]+$"}, {"status", 200}, {"body", "{\"data\": {\"id\": \"trunc"}},
    }));
    // Rule 0 is for POST only; rule 2 answers GET reports with broken JSON.
    const HttpAnswer truncated = client().get(report_url());
    EXPECT_EQ(truncated.status, 200);
    EXPECT_EQ(truncated.body, "{\"data\": {\"id\": \"trunc");
    const HttpAnswer reanalysis = client().post(report_url() + "/analyse");
    EXPECT_EQ(reanalysis.status, 503);
    EXPECT_EQ(reanalysis.body, "Service Unavailable");

    // Rule 1 lets the first analysis poll through (404: unknown id) and fails all later ones as raw HTML.
    EXPECT_EQ(client().get(api("/analyses/x")).status, 404);
    for (int i = 0; i < 2; ++i) {
        const HttpAnswer failed = client().get(api("/analyses/x"));
        EXPECT_EQ(failed.status, 500);
        EXPECT_EQ(failed.body, "<html>oops");
        EXPECT_EQ(failed.header("content-type"), "text/html");
    }
}

TEST_F(StandinFaultsTest, FaultsFileIsReadAgainWhenItChanges) {
    // The file need not exist at the start.
    start_with_fixture(mcd::testing::StandinOptions().with_faults(faults_path()));
    EXPECT_EQ(client().get(report_url()).status, 200);

    write_file(faults_path(), R"([{"path": "/files/", "status": 502}])");
    EXPECT_EQ(client().get(report_url()).status, 502);

    // A half-written file keeps the rules in force until it is complete.
    write_file(faults_path(), R"([{"path": "/files/", "stat)");
    EXPECT_EQ(client().get(report_url()).status, 502);

    write_file(faults_path(), R"([{"path": "/files/", "status": 504, "times": 1}])");
    EXPECT_EQ(client().get(report_url()).status, 504);
    EXPECT_EQ(client().get(report_url()).status, 200);

    std::filesystem::remove(faults_path());
    EXPECT_EQ(client().get(report_url()).status, 200);
}

TEST_F(StandinFaultsTest, SlowAndBrokenAnswers) {
    start_with_faults(json::array({
        {{"path", "/files/close"}, {"close", true}},
        {{"path", "/files/hang"}, {"hang", true}, {"hang_ms", 400}},
        {{"path", "/files/stall"},
         {"status", 200},
         {"body", std::string(100, 'x')},
         {"stall_after_bytes", 10},
         {"hang_ms", 400}},
        {{"path", "/files/[0-9a-f]{64}$"}, {"delay_ms", 400}},
    }));

    const HttpAnswer closed = client().get(api("/files/close"));
    EXPECT_TRUE(closed.transport_failed());
    EXPECT_EQ(closed.status, 0);

    const HttpAnswer hung = client().get(api("/files/hang"));
    EXPECT_TRUE(hung.transport_failed());
    EXPECT_GE(hung.elapsed, 400ms);
    EXPECT_LT(hung.elapsed, 8s);

    // A client with a short read limit gives up while the request still hangs.
    const HttpAnswer timed_out = client().get(api("/files/hang"), {}, 150);
    EXPECT_EQ(timed_out.code, CURLE_OPERATION_TIMEDOUT);

    const HttpAnswer stalled = client().get(api("/files/stall"));
    EXPECT_EQ(stalled.code, CURLE_PARTIAL_FILE) << curl_easy_strerror(stalled.code);
    EXPECT_EQ(stalled.body, std::string(10, 'x'));
    EXPECT_GE(stalled.elapsed, 400ms);

    // A delay alone slows the normal answer down.
    const HttpAnswer delayed = client().get(report_url());
    EXPECT_EQ(delayed.status, 200);
    EXPECT_GE(delayed.elapsed, 400ms);
    EXPECT_EQ(json_of(delayed)["data"]["id"], FLAGGED_SHA);

    const std::vector<json> log = standin().requests();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_TRUE(log[0]["status"].is_null());
    EXPECT_TRUE(log[1]["status"].is_null());
    EXPECT_EQ(log[4]["fault"], 3);
    EXPECT_EQ(log[4]["status"], 200);
}

TEST_F(StandinFaultsTest, StopEndsHangingRequestsAndExitsCleanly) {
    start_with_faults(json::array({{{"path", "/files/"}, {"hang", true}}}));
    auto pending = std::async(std::launch::async, [this] { return client().get(report_url(), {}, 25000); });
    ASSERT_TRUE(wait_for_log_lines(1));

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(standin().stop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
    const HttpAnswer answer = pending.get();
    EXPECT_TRUE(answer.transport_failed());
    EXPECT_EQ(answer.status, 0);
}

TEST_F(StandinFaultsTest, StartFailsOnBrokenFixtureOrFaults) {
    const auto fixture = temp_.path() / "broken-fixture.json";
    write_file(fixture, R"({"files": []})");
    EXPECT_THROW(start(mcd::testing::StandinOptions().with_fixture(fixture)), std::runtime_error);

    write_file(faults_path(), R"([{"path": "(unclosed", "status": 500}])");
    EXPECT_THROW(start(mcd::testing::StandinOptions().with_faults(faults_path())), std::runtime_error);
}

TEST_F(StandinFaultsTest, SiteServesFilesWithValidators) {
    start(mcd::testing::StandinOptions().with_site(data_dir() / "site"));
    CurlSession browser(standin().ca_path(), "");

    const HttpAnswer index = browser.get(standin().site_url() + "/");
    ASSERT_EQ(index.status, 200);
    EXPECT_EQ(index.body, read_file(data_dir() / "site/index.html"));
    EXPECT_EQ(index.header("content-type"), "text/html; charset=utf-8");
    const std::string tag = index.header("etag");
    const std::string modified = index.header("last-modified");
    ASSERT_FALSE(tag.empty());
    ASSERT_FALSE(modified.empty());

    struct Case {
        std::string name;
        std::string header;
        long status;
    };
    const std::vector<Case> cases = {
        {"same tag", "If-None-Match: " + tag, 304},
        {"weak form of the tag in a list", "If-None-Match: \"other\", W/" + tag, 304},
        {"other tag", "If-None-Match: \"other\"", 200},
        {"same date", "If-Modified-Since: " + modified, 304},
        {"older date", "If-Modified-Since: Mon, 01 Jan 2001 00:00:00 GMT", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpAnswer answer = browser.get(standin().site_url() + "/index.html", {c.header});
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body.empty(), c.status == 304);
    }

    const HttpAnswer download = browser.get(standin().site_url() + "/downloads/tool-setup.exe");
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(download.header("content-type"), "application/octet-stream");
    EXPECT_EQ(sha256_hex(download.body), FLAGGED_SHA);

    const HttpAnswer folder = browser.get(standin().site_url() + "/docs");
    EXPECT_EQ(folder.status, 301);
    EXPECT_EQ(folder.header("location"), "/site/docs/");
    EXPECT_EQ(browser.get(standin().site_url() + "/%2e%2e/fixture.json").status, 404);
    EXPECT_EQ(browser.get(standin().site_url() + "/missing.html").status, 404);

    // The site needs no key, and the log shows none was sent.
    const std::vector<json> log = standin().requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front()["key_ok"], false);
}

}  // namespace
}  // namespace mcd::standin_test
