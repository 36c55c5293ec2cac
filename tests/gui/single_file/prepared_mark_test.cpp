// Copying a vendor text in the window marks that detection "vorbereitet" in the followed reports, as
// writing the texts does; the other detections of the file keep their state.

#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>

#include <gmock/gmock.h>

#include "core/tracking/report_tracker.h"
#include "gui/commands/command_context.h"
#include "gui/views/case_view.h"
#include "gui/widgets/sortable_table.h"
#include "single_file/single_file_fixture.h"

namespace mcd::gui::testing {
namespace {

std::map<std::string, std::string> states_of(MainWindow& window, const std::string& sha256) {
    std::map<std::string, std::string> states;
    // A tracker of its own reads what was saved.
    const auto file = core::ReportTracker(window.context().tracker->path()).file(sha256);
    if (file) {
        for (const core::TrackedEntry& entry : file->entries) {
            states[entry.engine] = entry.state();
        }
    }
    return states;
}

TEST_F(SingleFileTest, CopyingAVendorTextMarksThatDetectionPrepared) {
    MainWindow& window = open_standin_window();
    choose_and_check(window, sample("flagged-tool.exe"));
    const std::vector<core::EngineResult> detections = window.state().report->detections();
    ASSERT_GE(detections.size(), 2u);
    // The check's answer is in the tracker already: every detection as first seen.
    std::map<std::string, std::string> states = states_of(window, FLAGGED_SHA);
    ASSERT_EQ(states.size(), detections.size());
    for (const auto& [engine, state] : states) {
        EXPECT_EQ(state, "erkannt") << engine;
    }

    window.switch_view("case");
    auto* view = static_cast<CaseView*>(window.view("case"));
    const std::string chosen = detections[1].engine;
    SortableTable* table = view->table();
    for (int row = 0; row < static_cast<int>(table->row_count()); ++row) {
        if (table->model()->row_at(row).at("engine") == chosen) {
            table->tree()->selectionModel()->select(
                table->model()->index(row, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    }
    QTest::mouseClick(view->findChild<QPushButton*>("copyTextButton"), Qt::LeftButton);
    ASSERT_FALSE(dialogs.clipboard.empty());

    states = states_of(window, FLAGGED_SHA);
    for (const core::EngineResult& detection : detections) {
        EXPECT_EQ(states[detection.engine], detection.engine == chosen ? "vorbereitet" : "erkannt")
            << detection.engine;
    }
}

}  // namespace
}  // namespace mcd::gui::testing
