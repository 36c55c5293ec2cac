// New detections since the previous run in the folder and website rows: the marks of the run's changes
// reach the rows of their files, only in the folder (address) they were made for, and a first run marks
// nothing.

#include <gtest/gtest.h>

#include "core/support/time_text.h"
#include "core/tracking/run_changes.h"
#include "gui/rows/change_marks.h"
#include "gui/rows/result_rows.h"
#include "gui/rows/row_keys.h"
#include "rows/record_builders.h"

namespace mcd::gui::testing {
namespace {

const std::string TOOL = std::string(64, 'a');
const std::string HELPER = std::string(64, 'b');

core::RunChanges changes_with_new_kaspersky(bool baseline) {
    core::RunChanges changes;
    changes.has_baseline = baseline;
    changes.baseline_started = "2027-01-02T10:00:00+00:00";
    core::FileChanges tool;
    tool.sha256 = TOOL;
    tool.place = "bin/tool.exe";
    tool.new_engines = {"Kaspersky"};
    tool.still = {"Avast"};
    core::FileChanges helper;
    helper.sha256 = HELPER;
    helper.place = "bin/helper.exe";
    helper.still = {"Sophos"};
    changes.files = {tool, helper};
    return changes;
}

const RowMap& row_with(const RowList& rows, const std::string& sha) {
    for (const RowMap& row : rows) {
        if (row.at(ROW_SHA256_FULL) == sha) {
            return row;
        }
    }
    throw std::runtime_error("no row for " + sha);
}

TEST(ChangeMarks, NewEnginesMarkTheirRowsInTheFolderAndOnTheWebsiteTheyWereFoundFor) {
    const core::FileReport flagged =
        report_of({{"Avast", "malicious", "Gen:Avast"}, {"Kaspersky", "malicious", "HEUR:Trojan"}});
    const core::FileReport helper_report = report_of({{"Sophos", "malicious", "Mal/Generic"}});
    ResultState state;
    state.selected_folder = "/builds/release";
    state.folder_records = {
        folder_record("/builds/release/bin/tool.exe", TOOL, "warning", flagged),
        folder_record("/builds/release/bin/helper.exe", HELPER, "warning", helper_report)};
    state.folder_new = new_detections(changes_with_new_kaspersky(true), "/builds/release");
    EXPECT_EQ(state.folder_new.summary,
              "Änderungen seit dem Lauf vom " +
                  support::format_local(*support::parse_iso("2027-01-02T10:00:00+00:00"), "%d.%m.%Y, %H:%M") +
                  ": 1 neu, 0 bereinigt, 2 weiterhin.");

    RowList rows = folder_result_rows(state);
    EXPECT_EQ(row_with(rows, TOOL).at(ROW_NEW_ENGINES), "Kaspersky");
    EXPECT_EQ(row_with(rows, TOOL).at(ROW_FINDINGS),
              "Neu: Kaspersky · Avast: Gen:Avast; Kaspersky: HEUR:Trojan");
    EXPECT_EQ(row_with(rows, HELPER).count(ROW_NEW_ENGINES), 0u);
    EXPECT_EQ(row_with(rows, HELPER).at(ROW_FINDINGS), "Sophos: Mal/Generic");
    // The row cache rebuilds a row whose marks changed.
    EXPECT_NE(new_engines_key(folder_new_engines(state, TOOL)), new_engines_key(nullptr));

    // Another folder shown: the marks are not its own.
    state.selected_folder = "/builds/other";
    rows = folder_result_rows(state);
    EXPECT_EQ(row_with(rows, TOOL).count(ROW_NEW_ENGINES), 0u);

    // A first run has nothing to compare with: no marks and no line.
    state.selected_folder = "/builds/release";
    state.folder_new = new_detections(changes_with_new_kaspersky(false), "/builds/release");
    EXPECT_TRUE(state.folder_new.empty());
    EXPECT_EQ(row_with(folder_result_rows(state), TOOL).count(ROW_NEW_ENGINES), 0u);

    // The website rows take the marks of the last scan the same way.
    state.website_records = {
        website_record("https://example.org/downloads/tool.exe", TOOL, "warning", flagged),
        website_record("https://example.org/downloads/helper.exe", HELPER, "warning", helper_report)};
    state.website_new = new_detections(changes_with_new_kaspersky(true), "https://example.org/downloads/");
    rows = website_result_rows(state);
    EXPECT_EQ(row_with(rows, TOOL).at(ROW_NEW_ENGINES), "Kaspersky");
    EXPECT_EQ(row_with(rows, TOOL).at(ROW_FINDINGS).rfind("Neu: Kaspersky · ", 0), 0u);
    EXPECT_EQ(row_with(rows, HELPER).count(ROW_NEW_ENGINES), 0u);
}

}  // namespace
}  // namespace mcd::gui::testing
