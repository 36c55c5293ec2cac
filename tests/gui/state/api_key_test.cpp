#include <optional>
#include <string>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace mcd::gui
