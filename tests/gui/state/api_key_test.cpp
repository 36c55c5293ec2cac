#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/service/vt_client.h"
#include "core/support/http.h"
#include "core/tracking/report_tracker.h"
#include "gui/state/api_key.h"
#include "gui/state/work_controller.h"
#include "state/fake_host.h"
#include "support/test_support.h"

namespace mcd::gui {
namespace {

TEST(LoadApiKey, TellsAMissingFromAMalformedKeyAndBuildsTheClientOnlyForAValidOne) {
    const std::string key(64, 'C');
    const struct {
        std::optional<std::string> vt, virustotal, virus_total;
        const char* status;
        const char* source;
        bool client;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, API_STATUS_MISSING, "", false},
        {"  ", std::nullopt, "", API_STATUS_MISSING, "", false},
        {"abc123", std::nullopt, std::nullopt, API_STATUS_MALFORMED, "Prozess:VT_API_KEY", false},
        {key + "0", std::nullopt, std::nullopt, API_STATUS_MALFORMED, "Prozess:VT_API_KEY", false},
        {"", " " + key + " ", std::nullopt, API_STATUS_FOUND, "Prozess:VIRUSTOTAL_API_KEY", true},
        {std::nullopt, std::nullopt, key, API_STATUS_FOUND, "Prozess:VIRUS_TOTAL_API_KEY", true},
    };
    mcd::testing::TempDir dir;
    for (const auto& c : cases) {
        mcd::testing::EnvGuard env;
        env.set("VT_API_KEY", c.vt);
        env.set("VIRUSTOTAL_API_KEY", c.virustotal);
        env.set("VIRUS_TOTAL_API_KEY", c.virus_total);
        env.set("MCD_DEV_MIN_INTERVAL", std::nullopt);
        AppState state;
        state.api_key_source = "vorher";
        testing::FakeHost host;
        WorkController work(state, host);
        core::VirusTotalClientOptions options;
        options.quota_state_path = dir / "quota.json";
        const auto client = load_api_key(state, work, options);
        EXPECT_EQ(state.api_status, c.status) << c.source;
        EXPECT_EQ(state.api_key_source, c.source);
        EXPECT_EQ(client != nullptr, c.client) << c.source;
        if (client) {
            EXPECT_EQ(client->min_interval(), 20.0);
            EXPECT_EQ(client->daily_request_limit(), 480);
        }
        EXPECT_EQ(state.api_status.find(key), std::string::npos);
        EXPECT_EQ(state.api_key_source.find(key), std::string::npos);
    }
}

// Answers every request with one report in which Avast detects the file.
class OneReportSession final : public support::HttpClient {
  public:
    support::HttpResponse send(const support::HttpRequest&) override {
        support::HttpResponse response;
        response.status = 200;
        response.body = R"({"data": {"id": "SHA", "type": "file", "attributes": {"sha256": "SHA",
            "meaningful_name": "tool.exe", "last_analysis_date": 1767225600, "last_analysis_results": {
            "Avast": {"category": "malicious", "engine_name": "Avast", "result": "Win32:Evo-gen"}}}}})";
        const std::string sha(64, 'a');
        for (auto at = response.body.find("SHA"); at != std::string::npos; at = response.body.find("SHA")) {
            response.body.replace(at, 3, sha);
        }
        return response;
    }
    void close() override {}
};

TEST(LoadApiKey, TheWindowsClientTellsTheReportTrackerEveryAnswer) {
    mcd::testing::TempDir dir;
    mcd::testing::EnvGuard env;
    env.set("VT_API_KEY", std::string(64, 'C'));
    env.set("MCD_DATA_DIR", dir.path().string());
    env.set("MCD_DEV_MIN_INTERVAL", std::nullopt);
    AppState state;
    testing::FakeHost host;
    WorkController work(state, host);
    core::VirusTotalClientOptions options;
    options.quota_state_path = dir / "quota.json";
    options.session = std::make_shared<OneReportSession>();
    options.api_base = "https://127.0.0.1:9/api/v3";
    const auto client = load_api_key(state, work, options);
    ASSERT_TRUE(client);
    client->get_file_report(std::string(64, 'a'));
    const auto entries = core::ReportTracker(dir / "report-tracking.json").entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].engine, "Avast");
    EXPECT_EQ(entries[0].state(), "erkannt");
}

}  // namespace
}  // namespace mcd::gui
