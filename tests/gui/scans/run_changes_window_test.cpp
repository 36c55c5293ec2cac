// New detections since the previous run in the folder view: a second run of the same folder where a new
// release of bin/tool.exe gained an engine marks that row and says so in the summary.

#include <QLabel>
#include <QPushButton>

#include <gmock/gmock.h>

#include "core/single_file/hashing.h"
#include "core/tracking/report_tracker.h"
#include "gui/commands/command_context.h"
#include "gui/rows/change_marks.h"
#include "gui/rows/row_keys.h"
#include "scans/tracking_fixture.h"

namespace mcd::gui::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The folder table's row of the file with that name.
RowMap folder_row(MainWindow& window, const std::string& file) {
    SortableTable* table = dynamic_cast<FolderView*>(window.view("folder"))->table();
    for (int row = 0; row < static_cast<int>(table->row_count()); ++row) {
        const RowMap& shown = table->model()->row_at(row);
        if (shown.at(ROW_FILE) == file) {
            return shown;
        }
    }
    ADD_FAILURE() << "no row for " << file;
    return {};
}

TEST_F(TrackingWindowTest, ASecondFolderRunMarksTheEnginesThatAreNewSinceTheFirst) {
    start_scripted_standin();
    const fs::path folder = dir.path() / "release";
    const support::TimePoint analysed = std::chrono::system_clock::now() - std::chrono::hours(1);
    write_file(folder / "bin" / "tool.exe", "tool 1.0");
    write_file(folder / "bin" / "helper.exe", "helper");
    const std::string tool_old = core::sha256_hex("MZtool 1.0");
    const std::string tool_new = core::sha256_hex("MZtool 1.1");
    const std::string helper = core::sha256_hex("MZhelper");
    ScriptedService service(faults);
    service.answer(tool_old, "tool.exe", analysed, {{"Avast", "malicious"}, {"Kaspersky", "undetected"}});
    service.answer(tool_new, "tool.exe", analysed, {{"Avast", "malicious"}, {"Kaspersky", "malicious"}});
    service.answer(helper, "helper.exe", analysed, {{"Sophos", "malicious"}});
    MainWindow& window = open_scan_window();
    window.switch_view("folder");

    // The first run has nothing to compare with: no marks, no line.
    dialogs.choose(folder, CHOOSE_TITLE);
    dialogs.answer(Answer::Yes, "Ordner-Upload bestätigen");
    folder_view(window).start_button()->click();
    wait_idle(window);
    EXPECT_EQ(window.state().folder_records.size(), 2u);
    EXPECT_THAT(folder_row(window, "tool.exe").at(ROW_FINDINGS), Not(HasSubstr("Neu:")));
    EXPECT_THAT(text_of(window.findChild<QLabel*>("folderSummary")), Not(HasSubstr("Änderungen seit")));

    // A new release of bin/tool.exe that Kaspersky flags too; helper.exe stays as it was.
    write_file(folder / "bin" / "tool.exe", "tool 1.1");
    dialogs.answer(Answer::Yes, "Ordner-Upload bestätigen");
    folder_view(window).start_button()->click();
    wait_idle(window);

    const RowMap tool = folder_row(window, "tool.exe");
    EXPECT_EQ(tool.at(ROW_SHA256_FULL), tool_new);
    EXPECT_EQ(tool.at(ROW_NEW_ENGINES), "Kaspersky");
    EXPECT_THAT(tool.at(ROW_FINDINGS), StartsWith("Neu: Kaspersky · Avast: Gen:Variant.Avast"));
    const RowMap unchanged = folder_row(window, "helper.exe");
    EXPECT_EQ(unchanged.count(ROW_NEW_ENGINES), 0u);
    EXPECT_THAT(unchanged.at(ROW_FINDINGS), StartsWith("Sophos:"));
    const std::string summary = text_of(window.findChild<QLabel*>("folderSummary"));
    EXPECT_THAT(summary, HasSubstr("\nÄnderungen seit dem Lauf vom "));
    EXPECT_THAT(summary, HasSubstr(": 1 neu, 0 bereinigt, 2 weiterhin."));

    // The tracker knows the new release by its name and place.
    const auto tracked = window.context().tracker->file(tool_new);
    ASSERT_TRUE(tracked);
    EXPECT_EQ(tracked->display_name, "tool.exe");
}

}  // namespace
}  // namespace mcd::gui::testing

namespace mcd::gui::testing {
namespace {

TEST_F(TrackingWindowTest, ASecondWebsiteScanMarksTheEnginesThatAreNewSinceTheFirst) {
    const fs::path site = dir.path() / "site";
    write_file(site / "downloads" / "tool.exe", "tool 1.0");
    std::ofstream(site / "index.html") << R"(<html><body><a href="downloads/tool.exe">t</a></body></html>)";
    faults = dir.path() / "faults.json";
    std::ofstream(faults) << "[]";
    start_standin(mcd::testing::StandinOptions().with_faults(faults).with_site(site));
    const support::TimePoint analysed = std::chrono::system_clock::now() - std::chrono::hours(1);
    ScriptedService service(faults);
    service.answer(core::sha256_hex("MZtool 1.0"), "tool.exe", analysed, {{"Avast", "malicious"}});
    service.answer(core::sha256_hex("MZtool 1.1"), "tool.exe", analysed,
                   {{"Avast", "malicious"}, {"Kaspersky", "malicious"}});
    MainWindow& window = open_scan_window();

    window.website_scans().start_website_scan(false, standin->site_url() + "/");
    wait_idle(window);
    ASSERT_EQ(window.state().website_records.size(), 1u);
    EXPECT_THAT(window.state().website_summary, Not(HasSubstr("Änderungen seit")));

    // The next release at the same address.
    write_file(site / "downloads" / "tool.exe", "tool 1.1");
    fs::last_write_time(site / "downloads" / "tool.exe",
                        fs::last_write_time(site / "downloads" / "tool.exe") + std::chrono::hours(1));
    window.website_scans().start_website_scan(false, standin->site_url() + "/");
    wait_idle(window);
    ASSERT_EQ(window.state().website_records.size(), 1u);
    EXPECT_EQ(window.state().website_records.front().sha256(), core::sha256_hex("MZtool 1.1"));
    SortableTable* table = website_view(window).table();
    ASSERT_EQ(table->row_count(), 1u);
    const RowMap& row = table->model()->row_at(0);
    EXPECT_EQ(row.at(ROW_NEW_ENGINES), "Kaspersky");
    EXPECT_THAT(row.at(ROW_FINDINGS), StartsWith("Neu: Kaspersky · "));
    EXPECT_THAT(window.state().website_summary, HasSubstr("\nÄnderungen seit dem Lauf vom "));
    EXPECT_THAT(window.state().website_summary, HasSubstr(": 1 neu, 0 bereinigt, 1 weiterhin."));
}

}  // namespace
}  // namespace mcd::gui::testing
