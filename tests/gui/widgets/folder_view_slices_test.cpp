// A record list larger than one slice (a restored run) reaches the folder view's table and matrix over
// several steps of the window's thread, in the order a full build gives, with the selection kept.

#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "gui/rows/result_rows.h"
#include "gui/state/app_state.h"
#include "gui/views/folder_row_cache.h"
#include "gui/views/folder_view.h"
#include "gui/widgets/detection_matrix.h"
#include "gui/widgets/sortable_table.h"
#include "rows/record_builders.h"
#include "support/fake_actions.h"

namespace mcd::gui {
namespace {

using testing::folder_record;
using testing::report_of;

TEST(FolderViewSlices, ALargeListArrivesInSlicesInFullOrderAndKeepsTheSelection) {
    testing::FakeActions controller;
    FolderView view(nullptr, controller.folder_view_actions());
    view.resize(1200, 900);
    view.show();
    AppState state;
    state.selected_folder = "/p";
    const std::size_t count = 2 * FolderView::ROW_SLICE + 5;
    const char* statuses[] = {"clean", "warning", "unknown", "error", "pending"};
    for (std::size_t index = 0; index < count; ++index) {
        const std::string name = "/p/f" + std::to_string((index * 7919) % count) + ".exe";
        std::optional<core::FileReport> report;
        if (index % 5 == 1) {
            report = report_of({{"Eng" + std::to_string(index % 3), "malicious", "Gen"}});
            report->sha256 = "r" + std::to_string(index);
        }
        state.folder_records.push_back(
            folder_record(name, "sha" + std::to_string(index), statuses[index % 5], std::move(report)));
    }

    view.refresh(state);
    EXPECT_EQ(view.table()->row_count(), FolderView::ROW_SLICE);
    EXPECT_TRUE(view.results_pending());
    view.table()->tree()->selectRow(3);
    const std::string chosen = view.table()->selected_row()->at("sha256_full");

    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.results_pending(); }, 20000));
    ASSERT_EQ(view.table()->row_count(), count);
    const RowList full = folder_result_rows(state);
    for (std::size_t row = 0; row < count; ++row) {
        ASSERT_EQ(view.table()->model()->row_at(static_cast<int>(row)).at("sha256_full"),
                  full[row].at("sha256_full"))
            << row;
    }
    EXPECT_EQ(view.table()->selected_row()->at("sha256_full"), chosen);
    EXPECT_EQ(view.matrix()->model()->matrix(), _matrix_data(state.folder_records));
}

// When a new run empties the list, the previous run's rows are freed over several steps of the window's
// thread, no step freeing more than a slice of them, and the table no longer holds any of them.
TEST(FolderViewSlices, ThePreviousRunsRowsAreFreedOverSeveralSteps) {
    testing::FakeActions controller;
    FolderView view(nullptr, controller.folder_view_actions());
    view.resize(1200, 900);
    view.show();
    AppState state;
    state.selected_folder = "/p";
    constexpr std::size_t slice = FolderRowCache::RELEASE_SLICE;
    const std::size_t count = 2 * slice + 5;
    for (std::size_t index = 0; index < count; ++index) {
        state.folder_records.push_back(
            folder_record("/p/f" + std::to_string(index) + ".exe", "sha" + std::to_string(index), "clean"));
    }
    view.refresh(state);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.results_pending(); }, 20000));
    std::vector<std::weak_ptr<const RowMap>> previous;
    for (const SharedRow& row : view.row_cache().rows(state, false)) {
        previous.push_back(row);
    }
    ASSERT_EQ(previous.size(), count);
    ASSERT_EQ(view.table()->row_count(), count);
    const auto alive = [&] {
        return static_cast<std::size_t>(
            std::count_if(previous.begin(), previous.end(), [](const auto& row) { return !row.expired(); }));
    };

    state.folder_records.clear();
    state.folder_changes.restart(state.folder_records);
    view.refresh(state);
    EXPECT_EQ(view.table()->row_count(), 0u);
    EXPECT_TRUE(view.releasing_rows());
    std::size_t before = alive();
    EXPECT_GE(before, count - slice);
    std::size_t steps = 0;
    for (int step = 0; step < 100 && (view.releasing_rows() || before > 0); ++step) {
        QCoreApplication::processEvents();
        const std::size_t now = alive();
        EXPECT_LE(before - now, slice) << "step " << step;
        steps += static_cast<std::size_t>(now < before);
        before = now;
    }
    EXPECT_FALSE(view.releasing_rows());
    EXPECT_EQ(alive(), 0u);
    EXPECT_GE(steps, (count + slice - 1) / slice - 1);
}

}  // namespace
}  // namespace mcd::gui
