// The folder view during a warm rerun of 20,000 files (70-engine reports): every 100 ms tick the pump has
// merged a few hundred changed records and the shown view redraws. Printed: the first full redraw, then per
// tick the longest and the median redraw of the view, split into rows, table and matrix, and the same tick
// done the way without any keeping (the reference): rows built from scratch by folder_result_rows, the
// table model and the matrix reset and filled anew, the matrix worked out from every record; with ratios.
//   QT_QPA_PLATFORM=offscreen bench_gui_folder_view_rerun [CHANGED_PER_TICK]

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/rows/matrix_data.h"
#include "gui/rows/result_rows.h"
#include "gui/state/app_state.h"
#include "gui/views/folder_view.h"
#include "gui/widgets/detection_matrix.h"
#include "gui/widgets/sortable_table.h"
#include "support/fake_actions.h"
#include "support/sample_records.h"

namespace {

using namespace mcd;
using namespace mcd::gui;
using Steady = std::chrono::steady_clock;

constexpr int FILES = 20000;
constexpr int TICKS = 40;

double ms_since(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

struct Figures {
    std::vector<double> rows, table, matrix, total;
    void print(const char* name) {
        const auto report = [](std::vector<double> values) {
            std::sort(values.begin(), values.end());
            return std::make_pair(values.back(), values[values.size() / 2]);
        };
        const auto [rows_max, rows_median] = report(rows);
        const auto [table_max, table_median] = report(table);
        const auto [matrix_max, matrix_median] = report(matrix);
        const auto [total_max, total_median] = report(total);
        std::printf(
            "%-22s tick max %7.1f ms, median %7.1f ms | rows %6.1f/%6.1f | table %6.1f/%6.1f | matrix "
            "%6.1f/%6.1f (max/median ms)\n",
            name, total_max, total_median, rows_max, rows_median, table_max, table_median, matrix_max,
            matrix_median);
    }
};

// A tick's worth of merged records: their check time and, for every fifth, the status change; noted in
// the change journal as the pump notes what it merges.
void change_records(AppState& state, int tick, int changed) {
    const auto count = static_cast<int>(state.folder_records.size());
    for (int index = 0; index < changed; ++index) {
        const auto position = static_cast<std::size_t>((tick * changed + index) % count);
        auto& record = state.folder_records[position];
        record.last_checked_at = "2026-12-15T10:" + std::to_string(tick) + ":00";
        if (index % 5 == 0 && record.status == "pending") {
            record.status = "clean";
        }
        state.folder_changes.note(position, state.folder_records);
    }
}

double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void print_ratios(const Figures& cached, const Figures& reference) {
    std::printf("ratio rows built per tick, reference / kept: %.1f x (median)\n",
                median_of(reference.rows) / std::max(median_of(cached.rows), 0.001));
    std::printf("ratio whole tick, reference / kept: %.1f x (median), %.1f x (max)\n",
                median_of(reference.total) / std::max(median_of(cached.total), 0.001),
                *std::max_element(reference.total.begin(), reference.total.end()) /
                    std::max(*std::max_element(cached.total.begin(), cached.total.end()), 0.001));
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int changed = argc > 1 ? std::atoi(argv[1]) : 500;
    AppState state;
    state.selected_folder = "/home/author/builds";
    testing::SampleOptions options;
    options.count = FILES;
    state.folder_records = testing::sample_folder_records(testing::built_in_report(), options);
    testing::FakeActions controller;
    FolderView view(nullptr, controller.folder_view_actions());
    view.resize(1400, 1000);
    view.show();

    // The reference's table and matrix, shown beside the view like its own.
    SortableTable reference_table(nullptr, FolderView::columns());
    reference_table.resize(1400, 500);
    reference_table.show();
    DetectionMatrix reference_matrix;
    reference_matrix.resize(1400, 200);
    reference_matrix.show();
    reference_table.set_rows(folder_result_rows(state));
    reference_matrix.refresh(state.folder_records);

    // The first redraw comes in slices, each a step of the window's thread; all of them together.
    auto start = Steady::now();
    view.refresh(state);
    while (view.results_pending()) {
        QCoreApplication::processEvents();
    }
    std::printf("%d records, %d changed per tick, %d ticks\n", FILES, changed, TICKS);
    std::printf("first full redraw of the view, all slices: %.1f ms\n", ms_since(start));

    Figures cached;
    Figures reference;
    for (int tick = 0; tick < TICKS; ++tick) {
        change_records(state, tick, changed);
        start = Steady::now();
        view.refresh(state);
        cached.total.push_back(ms_since(start));
        // The parts of the same redraw, measured separately on the now unchanged state.
        change_records(state, tick + TICKS, changed);
        start = Steady::now();
        FolderRowCache& cache = view.row_cache();
        SharedRows rows = cache.rows(state, false);
        cached.rows.push_back(ms_since(start));
        start = Steady::now();
        view.table()->set_shared_rows(rows);
        cached.table.push_back(ms_since(start));
        start = Steady::now();
        view.matrix()->refresh(state.folder_records, MatrixCache::UNLIMITED, &state.folder_changes);
        cached.matrix.push_back(ms_since(start));

        change_records(state, tick + 2 * TICKS, changed);
        const auto whole = Steady::now();
        start = Steady::now();
        RowList fresh = folder_result_rows(state);
        reference.rows.push_back(ms_since(start));
        start = Steady::now();
        reference_table.model()->set_rows({});  // a reset whatever comes, as a plain model does
        reference_table.set_rows(std::move(fresh));
        reference.table.push_back(ms_since(start));
        start = Steady::now();
        reference_matrix.model()->set_data({});
        reference_matrix.model()->set_data(_matrix_data(state.folder_records));
        reference.matrix.push_back(ms_since(start));
        reference.total.push_back(ms_since(whole));
    }
    cached.print("kept rows (view)");
    reference.print("rebuilt, reset (ref.)");
    print_ratios(cached, reference);
    return 0;
}
