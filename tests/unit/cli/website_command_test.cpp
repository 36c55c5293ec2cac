// The --website command builds its runner from the user's settings.json, as the window does.

#include "cli/website_command.h"
#include "core/setup/runner_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "core/service/vt_client.h"
#include "core/setup/settings.h"
#include "core/single_file/hashing.h"
#include "core/support/json_file.h"
#include "core/website_workflow/cache_manager.h"
#include "core/website_workflow/runner.h"
#include "support/test_support.h"
#include "unit/core/folder_workflow/fake_virustotal.h"
#include "unit/core/website_workflow/loopback_site.h"

namespace mcd::cli {
namespace {

namespace fs = std::filesystem;
using testing::FakeVirusTotal;

// These bytes are both what the site serves and what the constructor hashes. The download
// therefore has a SHA-256 the fake service already knows; if the two drifted apart, the scan would
// meet an unknown file.
constexpr const char* TOOL = "MZ Werkzeug aus dem Netz";

class WebsiteCommandTest : public ::testing::Test {
  protected:
    // The site answers two paths: the start page, whose single link is relative, and the linked
    // tool. The fake service then learns the tool's hash with zero detections, which is where the
    // later "1 ohne Meldung" comes from.
    WebsiteCommandTest()
        : service(std::make_shared<FakeVirusTotal>()), site([](httplib::Server& server) {
              server.Get("/", [](const httplib::Request&, httplib::Response& response) {
                  testing::html(response, R"(<a href="tool.exe">Werkzeug</a>)");
              });
              server.Get("/tool.exe", [](const httplib::Request&, httplib::Response& response) {
                  response.set_content(TOOL, "application/octet-stream");
              });
          }) {
        // Puts the application's data below the temporary folder, so the settings a test saves and
        // the runs it lists are its own. It has to happen before a settings or run store is used.
        env.set("MCD_DATA_DIR", (dir / "data").string());
        core::VirusTotalClientOptions options;
        options.session = service;
        options.min_interval_seconds = 0;
        options.quota_state_path = dir / "quota.json";
        options.api_base = FakeVirusTotal::BASE;
        client = std::make_unique<core::VirusTotalClient>(std::string(64, 'c'), options);
        testing::write_file(dir / "tool-copy", TOOL);
        service->add_known(core::sha256_file(dir / "tool-copy"));
    }

    // Runs the command once against the start page and returns its exit status. Both streams are
    // emptied first, so after several scans the output checks see the last run only.
    int scan() {
        out.str({});
        err.str({});
        ActionContext context(site.url("/"), {}, ActionSettings{}, out, err);
        context.lend_client(*client);
        return run_website_command(context);
    }

    // Declared first and so destroyed last: the quota file, the data folder and the tool copy all
    // lie inside it.
    testing::TempDir dir;
    testing::EnvGuard env;
    std::shared_ptr<FakeVirusTotal> service;
    testing::LoopbackSite site;
    std::unique_ptr<core::VirusTotalClient> client;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(WebsiteCommandTest, CacheFolderLimitsAndHistoryComeFromTheSettings) {
    const fs::path own_cache = dir / "Eigener Cache";
    core::AppSettings settings;
    settings.website_cache_directory = own_cache.string();
    settings.max_reports_per_subject = 1;
    settings.website_cache_max_age_days = 5;
    // The scans take their limits from this saved file, not from the local object, so saving has
    // to come before the first scan.
    core::SettingsStore().save(settings);
    // An entry unused for ten days: kept under the default age limit of 90 days, pruned under 5.
    fs::create_directories(own_cache);
    testing::write_file(own_cache / "0123456789abcdef-alt.exe", "alt");
    const double ten_days_ago =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() -
        10 * 86400.0;
    // The age is taken from this metadata, in seconds since the epoch. The file itself was written
    // a moment ago, so its own timestamp would not make it look old.
    support::write_json_file(core::cache_metadata_path(own_cache / "0123456789abcdef-alt.exe"),
                             core::Json{{"url", "http://127.0.0.1/alt.exe"}, {"last_used_at", ten_days_ago}});

    // Three runs are the fewest that show a history limit of 1 at work: after the third, two
    // earlier runs compete for one archive place.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(scan(), 0) << err.str();
    }

    EXPECT_FALSE(fs::exists(own_cache / "0123456789abcdef-alt.exe"));
    const auto cached = core::website_cache_stats(own_cache);
    // The three runs fetch the same tool and leave one cached copy; with the old entry pruned,
    // nothing else remains.
    EXPECT_EQ(cached.files, 1u);
    EXPECT_FALSE(fs::exists(dir / "data" / "website-cache"));
    // The active run and one archived run, not the two a history of 30 would keep.
    EXPECT_EQ(core::WebsiteScanStore().list_runs().size(), 2u);
    EXPECT_THAT(out.str(), ::testing::HasSubstr("1 ohne Meldung"));
}

// The mapping both front ends use (the window as the command line).
TEST_F(WebsiteCommandTest, RunnerGetsTheSizeLimitInBytes) {
    struct Case {
        int gib;
        std::uint64_t bytes;
    };
    // 8 GiB is the settings' default; the runner alone would fall back to 4 GiB. Below the settings' own
    // lower bound (a hand-edited value) the limit stays at 1 GiB instead of emptying the cache.
    for (const Case& c : {Case{8, 8589934592ULL}, Case{1, 1073741824ULL}, Case{100, 107374182400ULL},
                          Case{0, 1073741824ULL}, Case{-3, 1073741824ULL}}) {
        core::AppSettings settings;
        settings.website_cache_max_gib = c.gib;
        core::WebsiteScanRunner runner(*client, core::website_runner_options(settings));
        EXPECT_EQ(runner.cache_max_bytes(), c.bytes) << c.gib;
        EXPECT_EQ(runner.cache_dir(), core::website_cache_directory(""));
        EXPECT_EQ(runner.store().history_limit(), 30);
    }
}

}  // namespace
}  // namespace mcd::cli
