// Rows of the run history and of the backup overview, built from saved run summaries.

#include <gmock/gmock.h>

#include "gui/dialogs/scan_dialogs.h"

namespace mcd::gui {
namespace {

core::FolderRunRow run_with(long long warnings, long long errors) {
    core::FolderRunRow run;
    run.path = "/runs/a.json";
    run.root = "/src";
    run.started_at = "2026-01-02 10:00:00";
    run.phase = "completed";
    run.warnings = warnings;
    run.errors = errors;
    run.clean = 4;
    run.uploads = 1;
    run.files_found = 9;
    return run;
}

TEST(RunHistoryRows, CategoryFollowsFindingsThenErrors) {
    const RowList rows = run_history_rows({run_with(2, 3), run_with(0, 3), run_with(0, 0)});
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0].at("category"), "malicious");
    EXPECT_EQ(rows[1].at("category"), "suspicious");
    EXPECT_EQ(rows[2].at("category"), "clean");
    EXPECT_EQ(rows[0].at("summary"), "2 mit Befund, 4 ohne Befund, 0 unbekannt, 1 Uploads, 3 Fehler");
    EXPECT_EQ(rows[0].at("files"), "9");
    EXPECT_EQ(rows[0].at("state_path"), "/runs/a.json");
    // Times in the German form, phases in German.
    EXPECT_EQ(rows[0].at("started"), "02.01.2026, 10:00");
    EXPECT_EQ(rows[0].at("phase"), "abgeschlossen");
}

TEST(RunHistoryRows, DetailsOfAnOpenRun) {
    const std::string text = run_details_text(run_with(0, 0), 7);
    EXPECT_THAT(text, ::testing::HasSubstr(
                          "Start: 02.01.2026, 10:00\nAbschluss: noch offen\nPhase: abgeschlossen\n"));
    EXPECT_THAT(text, ::testing::HasSubstr("EXE-Dateien: 9\nEindeutige Hashes: 7\n\n0 mit Befund"));
    EXPECT_THAT(text, ::testing::EndsWith("Laufstand: /runs/a.json"));
}

TEST(BackupCandidateRows, NamesAndSkipReasonsSelectEntriesOneRowPerPath) {
    core::FolderRunRow run;
    run.records = core::Json::parse(R"({
        "aa": {"paths": ["/p/Holder.exe"]},
        "bb": {"skip_reason": "", "paths": ["/p/app.exe", "/p/app-kopie.exe"]},
        "cc": {"paths": ["/p/plain.exe"]},
        "dd": {"skip_reason": "Sicherungskopie nicht hochgeladen", "paths": ["/q/tool.exe"]},
        "ee": "not an object"
    })");
    const RowList rows = backup_candidate_rows({run, run});
    ASSERT_EQ(rows.size(), 8U);  // four rows per run, runs are not merged
    EXPECT_EQ(rows[0].at("file"), "Holder.exe");
    EXPECT_EQ(rows[0].at("folder"), "/p");
    EXPECT_EQ(rows[1].at("file"), "app.exe");
    EXPECT_EQ(rows[1].at("reason"), "Sondername (Sicherung/Version) erkannt");
    EXPECT_EQ(rows[2].at("file"), "app-kopie.exe");
    EXPECT_EQ(rows[3].at("reason"), "Sicherungskopie nicht hochgeladen");
    EXPECT_EQ(rows[3].at("category"), "suspicious");
}

}  // namespace
}  // namespace mcd::gui
