#include "core/tracking/run_changes.h"

#include <stop_token>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/folder_workflow/run_store.h"
#include "core/folder_workflow/runner.h"
#include "core/service/vt_report_cache.h"
#include "core/single_file/hashing.h"
#include "core/support/text.h"
#include "core/tracking/early_baseline.h"
#include "core/tracking/report_tracker.h"
#include "unit/core/service/vt_client_test_support.h"
#include "unit/core/tracking/tracking_test_support.h"

namespace mcd::core {

namespace {

namespace fs = std::filesystem;
using namespace tracking_testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

RunFile run_file(const std::string& sha, std::vector<std::string> places, std::vector<std::string> detected,
                 bool has_verdict = true) {
    return RunFile{sha, std::move(places), has_verdict, std::move(detected)};
}

TEST(CompareRunsTest, FilesAreMatchedByContentThenByPlace) {
    const std::vector<RunFile> previous = {
        run_file("aaa", {"bin/tool.exe"}, {"Avast", "Microsoft"}),
        run_file("bbb", {"lib/helper.exe"}, {"Sophos"}),
        run_file("ccc", {"old/gone.exe"}, {"Avast"}),
        run_file("ddd", {"setup.exe"}, {}, false),
    };
    const std::vector<RunFile> current = {
        // a new release of bin/tool.exe: compared with the old content at that path
        run_file("a2", {"bin/tool.exe"}, {"Microsoft", "Kaspersky"}),
        // the same content moved: matched by content, not by its new place
        run_file("bbb", {"lib/moved.exe"}, {"Sophos"}),
        // unknown to the service before: every detection is new
        run_file("ddd", {"setup.exe"}, {"ESET-NOD32"}),
        // no verdict in this run: nothing can be said
        run_file("eee", {"x.exe"}, {}, false),
        // clean then and now: nothing to list
        run_file("fff", {"clean.exe"}, {}),
    };
    const RunChanges changes = compare_runs(current, previous);
    ASSERT_EQ(changes.files.size(), 3u);
    EXPECT_EQ(changes.files[0].place, "bin/tool.exe");
    EXPECT_EQ(changes.files[0].previous_sha256, "aaa");
    EXPECT_THAT(changes.files[0].new_engines, ElementsAre("Kaspersky"));
    EXPECT_THAT(changes.files[0].still, ElementsAre("Microsoft"));
    EXPECT_THAT(changes.files[0].cleared, ElementsAre("Avast"));
    EXPECT_EQ(changes.files[1].previous_sha256, "");
    EXPECT_THAT(changes.files[1].still, ElementsAre("Sophos"));
    EXPECT_THAT(changes.files[2].new_engines, ElementsAre("ESET-NOD32"));
    EXPECT_EQ(changes.new_count(), 2u);
    EXPECT_EQ(changes.cleared_count(), 1u);
    EXPECT_EQ(changes.still_count(), 2u);
}

TEST(CompareRunsTest, TextListsNewAndClearedBeforeTheRest) {
    RunChanges changes = compare_runs({run_file("a2", {"bin/tool.exe"}, {"Microsoft", "Kaspersky"}),
                                       run_file("b", {"lib/helper.exe"}, {"Sophos"})},
                                      {run_file("a1", {"bin/tool.exe"}, {"Avast", "Microsoft"}),
                                       run_file("b", {"lib/helper.exe"}, {"Sophos"})});
    changes.has_baseline = true;
    changes.baseline_started = "2026-12-14T13:45:12.123456+01:00";
    const auto lines = changes.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_THAT(lines[0], ::testing::StartsWith("Änderungen seit dem Lauf vom "));
    EXPECT_THAT(lines[0], ::testing::EndsWith(": 1 neu, 1 bereinigt, 2 weiterhin."));
    EXPECT_EQ(lines[1], "  Neu: bin/tool.exe – Kaspersky");
    EXPECT_EQ(lines[2], "  Bereinigt: bin/tool.exe – Avast");
    EXPECT_EQ(lines[3], "  Weiterhin: bin/tool.exe – Microsoft");
    EXPECT_EQ(lines[4], "  Weiterhin: lib/helper.exe – Sophos");
    EXPECT_THAT(RunChanges().lines(), IsEmpty());
}

class FolderRunChangesTest : public VtClientTest {};

TEST_F(FolderRunChangesTest, ANewReleaseIsComparedWithThePreviousCompletedRun) {
    start_standin();
    const fs::path root = dir_ / "project";
    const std::string helper = "MZ helper, the same in both releases\n";
    const std::string tool_1 = "MZ tool 1.0\n";
    const std::string tool_2 = "MZ tool 1.1\n";
    mcd::testing::write_file(root / "bin" / "tool.exe", tool_1);
    mcd::testing::write_file(root / "lib" / "helper.exe", helper);
    const auto analysed = unix_at(clock_.now());
    set_faults(nlohmann::json::array(
        {scripted_answer(sha256_hex(tool_1),
                         report_body(sha256_hex(tool_1), "tool.exe", analysed,
                                     {{"Avast", "malicious"}, {"Microsoft", "malicious"}})),
         scripted_answer(
             sha256_hex(tool_2),
             report_body(sha256_hex(tool_2), "tool.exe", analysed,
                         {{"Avast", "undetected"}, {"Microsoft", "malicious"}, {"Kaspersky", "malicious"}})),
         scripted_answer(sha256_hex(helper), report_body(sha256_hex(helper), "helper.exe", analysed,
                                                         {{"Sophos", "suspicious"}}))}));

    auto tracker = std::make_shared<ReportTracker>(data_dir() / "report-tracking.json", &clock_);
    VirusTotalClientOptions client_options = options();
    client_options.on_report = tracking_observer(tracker);
    auto client = make_client(std::move(client_options));
    FolderRunnerOptions runner_options;
    runner_options.store = std::make_shared<FolderRunStore>(data_dir() / "folder-runs", 30, &clock_);
    runner_options.report_cache = std::make_shared<VirusTotalReportCache>(data_dir() / "cache.json", &clock_);
    runner_options.clock = &clock_;
    FolderRunner runner(*client, runner_options);

    const FolderRunResult first = runner.run(root);
    const RunChanges none = folder_run_changes(first, *runner_options.store);
    EXPECT_FALSE(none.has_baseline);
    EXPECT_THAT(none.files, IsEmpty());

    clock_.advance(3600);
    mcd::testing::write_file(root / "bin" / "tool.exe", tool_2);
    // The command line reads the previous run while the next one hashes, once the run says that the
    // history holds it: read then, it gives the comparison that reading after the run gives.
    RunBaseline read_during_run;
    int settled = 0;
    FolderRunnerOptions reading_options = runner_options;
    reading_options.on_history_settled = [&](const fs::path& settled_root) {
        ++settled;
        EXPECT_EQ(settled_root, root);
        read_during_run = folder_run_baseline(settled_root, *runner_options.store);
    };
    FolderRunner reading_runner(*client, reading_options);
    const FolderRunResult second = reading_runner.run(root);
    EXPECT_EQ(settled, 1);
    const RunChanges changes = folder_run_changes(second, *runner_options.store);
    ASSERT_TRUE(read_during_run.found);
    const RunChanges from_early_read = folder_run_changes(second, read_during_run);
    EXPECT_EQ(from_early_read.baseline_started, changes.baseline_started);
    EXPECT_EQ(from_early_read.as_json(), changes.as_json());
    // A stopped run stops the reading: nothing is taken for a baseline.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_FALSE(folder_run_baseline(root, *runner_options.store, stopped.get_token()).found);
    EXPECT_FALSE(EarlyBaseline().changes(second).has_value());  // no run settled the history
    ASSERT_TRUE(changes.has_baseline);
    ASSERT_EQ(changes.files.size(), 2u);
    const FileChanges& tool = changes.files[0].place == "bin/tool.exe" ? changes.files[0] : changes.files[1];
    const FileChanges& other = changes.files[0].place == "bin/tool.exe" ? changes.files[1] : changes.files[0];
    EXPECT_EQ(tool.sha256, sha256_hex(tool_2));
    EXPECT_EQ(tool.previous_sha256, sha256_hex(tool_1));
    EXPECT_THAT(tool.new_engines, ElementsAre("Kaspersky"));
    EXPECT_THAT(tool.still, ElementsAre("Microsoft"));
    EXPECT_THAT(tool.cleared, ElementsAre("Avast"));
    EXPECT_EQ(other.place, "lib/helper.exe");
    EXPECT_THAT(other.still, ElementsAre("Sophos"));

    const Json payload = changes.as_json();
    ASSERT_EQ(payload.size(), 2u);
    EXPECT_EQ(payload[0].size(), 6u);
    EXPECT_TRUE(payload[0].contains("new") && payload[0].contains("still") && payload[0].contains("cleared"));

    // The tracker learnt both contents from the answers and their places from the runs.
    note_run_files(*tracker, second);
    const auto old_tool = tracker->file(sha256_hex(tool_1));
    const auto new_tool = tracker->file(sha256_hex(tool_2));
    ASSERT_TRUE(old_tool && new_tool);
    EXPECT_THAT(new_tool->paths, ElementsAre(support::path_to_utf8(root / "bin" / "tool.exe")));
    EXPECT_EQ(new_tool->entries.size(), 2u);  // Microsoft and Kaspersky; Avast never flagged this content
}

}  // namespace

}  // namespace mcd::core
