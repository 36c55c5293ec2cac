// Dates, phases, analysis states and sizes as the real window shows them after runs against the
// stand-in: the German forms, never the stored ones.
#include <QAction>
#include <QPushButton>
#include <QRadioButton>

#include <gmock/gmock.h>

#include <regex>
#include <string>

#include "core/single_file/hashing.h"
#include "gui/commands/file_commands.h"
#include "gui/dialogs/scan_dialogs.h"
#include "gui/views/case_view.h"
#include "gui/views/workbench_view.h"
#include "gui/widgets/sortable_table.h"
#include "gui/widgets/table_model.h"
#include "scans/scan_fixture.h"

namespace mcd::gui::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

class GermanValuesTest : public ScanWindowTest {};

TEST_F(GermanValuesTest, HistoryTimesPhasesEngineDatesAnalysisStatesAndSizes) {
    // A known file of 2150 bytes whose flagging engine was updated on 10 December 2026.
    const fs::path folder = dir.path() / "builds";
    const std::string content = "known build " + std::string(2150 - 2 - 12, 'k');
    write_file(folder / "known.exe", content);
    write_file(folder / "other.exe", "unknown build");
    const fs::path fixture = dir.path() / "fixture.json";
    std::ofstream(fixture) << core::Json{{"files",
                                          {{core::sha256_hex("MZ" + content),
                                            {{"names", {"known.exe"}},
                                             {"with_default_engines", true},
                                             {"engines",
                                              {{"Microsoft",
                                                {{"category", "malicious"},
                                                 {"result", "Trojan:Win32/Wacatac.B!ml"},
                                                 {"engine_update", "20261210"}}}}}}}}}};
    start_standin(mcd::testing::StandinOptions().with_fixture(fixture));
    MainWindow& window = open_scan_window();
    window.switch_view("folder");
    dialogs.choose(folder, CHOOSE_TITLE);
    folder_view(window).hash_radio()->click();
    folder_view(window).start_button()->click();
    wait_idle(window);
    ASSERT_EQ(window.state().folder_records.size(), 2u) << window.state().folder_summary;

    // The run history: the start in local time "%d.%m.%Y, %H:%M", the phase in German.
    window.findChild<QAction*>(QStringLiteral("actionRunData"))->trigger();
    TableDialog* history = nullptr;
    wait_for([&] {
        for (auto* dialog : window.findChildren<TableDialog*>()) {
            if (dialog->isVisible() && dialog->table()->row_count() > 0) {
                history = dialog;
            }
        }
        return history != nullptr;
    });
    const RowMap run = history->table()->model()->row_at(0);
    EXPECT_THAT(run.at("started"),
                MatchesRegex("[0-3][0-9]\\.[01][0-9]\\.20[0-9][0-9], [0-2][0-9]:[0-5][0-9]"));
    EXPECT_EQ(run.at("phase"), "abgeschlossen");
    history->close();

    // The flagged file in the workbench: the engine's update date as a German date.
    SortableTable* table = folder_view(window).table();
    const RowMap flagged = table->model()->row_copy(0);
    ASSERT_EQ(flagged.at("file"), "known.exe");
    window.folder_runs().show_folder_result(flagged);
    ASSERT_EQ(window.current_view(), "workbench");
    auto* workbench = dynamic_cast<WorkbenchView*>(window.view("workbench"));
    bool seen = false;
    for (std::size_t row = 0; row < workbench->table()->row_count(); ++row) {
        const RowMap& engine = workbench->table()->model()->row_at(static_cast<int>(row));
        if (engine.at("engine") == "Microsoft") {
            EXPECT_EQ(engine.at("update"), "10.12.2026");
            seen = true;
        }
    }
    EXPECT_TRUE(seen);

    // Its size with a decimal comma.
    window.switch_view("case");
    auto* case_view = dynamic_cast<CaseView*>(window.view("case"));
    EXPECT_EQ(case_view->evidence("size")->text().toStdString(), "2,1 KB");

    // A reanalysis tells the analysis states in German.
    window.file_commands().start_automatic(false, false);
    wait_idle(window);
    EXPECT_THAT(window.state().activity, Contains(HasSubstr("VirusTotal-Analyse: abgeschlossen")));
    for (const std::string& line : window.state().activity) {
        EXPECT_THAT(line, ::testing::Not(HasSubstr("VirusTotal-Analyse: completed")));
    }
}

}  // namespace
}  // namespace mcd::gui::testing
