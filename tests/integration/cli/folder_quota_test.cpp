#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/support/time_text.h"
#include "folder_test_env.h"

namespace mcd::testing {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::ordered_json;

TEST(FolderQuota, DailyLimitStopsTheRunWithStatusFourAndItResumesTheNextDay) {
    const auto now = std::chrono::system_clock::now();
    // 3900 seconds are 65 minutes, which leaves the test five minutes to finish before the last
    // hour begins.
    if (support::seconds_until_utc_midnight(now) < 3900) {
        GTEST_SKIP()
            << "less than an hour before midnight UTC the run waits for the new day instead of stopping";
    }
    TempDir dir;
    FolderWorld world(dir.path());
    const fs::path root = dir / "Projekt";
    make_sample_tree(root, 3);  // 6 distinct hashes
    const fs::path quota = world.data_dir() / "vt-api-quota.json";
    // From 477, three requests reach the stop at 480, so three of the six hashes stay open.
    write_file(quota, R"({"date_utc": ")" + support::utc_date(now) +
                          R"(", "requests": 477})"
                          "\n");

    const ProcessResult stopped = world.run({"--folder", root.string()});
    EXPECT_EQ(stopped.status, 4) << stopped.err;
    EXPECT_EQ(stopped.out, "");
    EXPECT_THAT(stopped.err,
                HasSubstr("\nVirusTotal-Sicherheitsgrenze erreicht: 480/500 lokale Anfragen heute; 20 "
                          "Anfragen bleiben als Reserve für Aufrufe außerhalb dieser App frei. Der Lauf "
                          "bleibt gespeichert und kann nach 00:00 UTC fortgesetzt werden.\n"));
    EXPECT_EQ(world.standin().requests().size(), 3u);
    const Json state = Json::parse(read_file(world.active_state()));
    // An empty completed_at beside the phase marks the run as unfinished, so the next start can
    // pick it up.
    EXPECT_EQ(state["phase"], "quota");
    EXPECT_EQ(state["completed_at"], "");

    // The next UTC day the count starts anew and the same command continues the run.
    write_file(quota, R"({"date_utc": "2000-01-01", "requests": 480})"
                      "\n");
    const ProcessResult resumed = world.run({"--folder", root.string(), "--json"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_THAT(resumed.err, HasSubstr("] Fortgesetzt: "));
    const Json payload = Json::parse(resumed.out);
    EXPECT_EQ(payload["unique_files"], 6);
    EXPECT_EQ(payload["state_path"], world.active_state().string());
    // The log spans both runs: three paths from the first and three from the second give six, each
    // asked once.
    std::map<std::string, int> asked;
    for (const auto& request : world.standin().requests()) {
        ++asked[request["path"].get<std::string>()];
    }
    EXPECT_EQ(asked.size(), 6u);
    for (const auto& [path, count] : asked) {
        EXPECT_EQ(count, 1) << path;  // settled records are not asked again
    }
    EXPECT_EQ(Json::parse(read_file(world.active_state()))["phase"], "completed");
}

}  // namespace
}  // namespace mcd::testing
