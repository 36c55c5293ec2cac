// The client's time limits for a whole exchange and its rule for reusing kept connections, against the
// stand-in: an answer that trickles in forever and an upload that is never answered end at their
// deadline, and connections the service closed while idle are never used again.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "core/service/service_calls.h"
#include "core/service/vt_client.h"
#include "core/support/json_file.h"
#include "core/support/time_text.h"
#include "unit/core/service/vt_client_test_support.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;
using support::Json;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(VtClientTest, UploadDeadlinesGrowWithTheSizeAtTheFloorRate) {
    start_standin();
    auto client = make_client();
    EXPECT_DOUBLE_EQ(client->upload_deadline_seconds(0), 120.0);
    EXPECT_DOUBLE_EQ(client->upload_deadline_seconds(65536), 121.0);
    EXPECT_DOUBLE_EQ(client->upload_deadline_seconds(681574400), 10400.0 + 120.0);
    auto options = this->options();
    options.answer_deadline_seconds = 2;
    options.upload_floor_bytes_per_second = 1000;
    EXPECT_DOUBLE_EQ(make_client(options)->upload_deadline_seconds(3000), 5.0);
}

// An answer that arrives two bytes a second never trips the low-speed rule: only the deadline ends it,
// with the transport's timeout error, which the pause-and-retry rules treat as a network failure.
TEST_F(VtClientTest, AnAnswerThatTricklesInEndsAtItsDeadline) {
    start_standin();
    set_faults(Json::array({Json{{"path", "/files/"},
                                 {"status", 200},
                                 {"body", std::string(80, ' ') + "{}"},
                                 {"trickle_bytes_per_second", 2}}}));
    auto options = this->options();
    options.answer_deadline_seconds = 1.5;
    auto client = make_client(options);
    const auto start = std::chrono::steady_clock::now();
    try {
        client->get_file_report(CLEAN_SHA);
        ADD_FAILURE() << "no error";
    } catch (const VirusTotalError& error) {
        EXPECT_STREQ(
            error.what(),
            "VirusTotal ist nicht erreichbar: Zeitüberschreitung: Die Übertragung dauerte länger als "
            "1,5 s");
        EXPECT_FALSE(error.status_code.has_value());
        EXPECT_EQ(decide_retry(error, false).action, RetryDecision::Action::error_pause);
    }
    // The trickle alone would last 41 s.
    EXPECT_LT(seconds_since(start), 30.0);
}

TEST_F(VtClientTest, AnUploadThatIsNeverAnsweredEndsAtItsDeadline) {
    start_standin();
    set_faults(
        Json::array({Json{{"method", "POST"}, {"path", "/files$"}, {"hang", true}, {"hang_ms", 30000}}}));
    const fs::path file = dir_ / "tool.exe";
    std::ofstream(file, std::ios::binary) << std::string(4000, 'x');
    auto options = this->options();
    options.answer_deadline_seconds = 1;
    options.upload_floor_bytes_per_second = 8000;  // 4000 bytes: half a second more
    auto client = make_client(options);
    const auto start = std::chrono::steady_clock::now();
    try {
        client->upload_file(file);
        ADD_FAILURE() << "no error";
    } catch (const VirusTotalError& error) {
        EXPECT_STREQ(
            error.what(),
            "VirusTotal ist nicht erreichbar: Zeitüberschreitung: Die Übertragung dauerte länger als "
            "1,5 s");
        EXPECT_FALSE(error.status_code.has_value());
    }
    EXPECT_LT(seconds_since(start), 25.0);
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0]["status"], nullptr);
}

// The stand-in closes a connection after one idle second, the client paces 1.3 s apart: a kept connection
// is always dead by the next request. Were it reused, libcurl would send into it, find it closed and send
// again on a fresh one, and the counter would count both. Fresh connections keep the counter equal to
// what the service received.
TEST_F(VtClientTest, TheCounterEqualsTheRequestsTheServiceReceivedWhenItClosesIdleConnections) {
    start_standin(standin_options().with_arg("--keep-alive-seconds").with_arg("1"));
    auto options = this->options();
    options.clock = nullptr;  // real idle time between the requests
    options.min_interval_seconds = 1.3;
    auto client = make_client(options);
    EXPECT_DOUBLE_EQ(client->max_idle_reuse_seconds(), 0.0);
    constexpr int REQUESTS = 20;
    for (int i = 0; i < REQUESTS; ++i) {
        EXPECT_EQ(client->get_file_report(CLEAN_SHA).sha256, CLEAN_SHA);
    }
    EXPECT_EQ(requests().size(), static_cast<std::size_t>(REQUESTS));
    const Json quota = support::parse_json(quota_text()).value_or(Json());
    EXPECT_EQ(quota.value("requests", -1), REQUESTS) << quota_text();
}

TEST_F(VtClientTest, ConnectionsAreReusedOnlyIfIdleAFewSecondsLessThanThePacingInterval) {
    const fs::path& dir = dir_.path();
    for (const auto& [interval, expected] : {std::pair{20.0, 15.0}, {15.2, 10.2}, {3.0, 0.0}}) {
        VirusTotalClientOptions options;
        options.min_interval_seconds = interval;
        options.quota_state_path = dir / "quota.json";
        options.api_base = "https://127.0.0.1:9/api/v3";
        EXPECT_NEAR(VirusTotalClient("k", options).max_idle_reuse_seconds(), expected, 1e-9) << interval;
    }
}

}  // namespace
}  // namespace mcd::core
