// The caches behind the folder and website results: built across changes they give what a build from
// scratch gives, in slices they fill up over several calls, and the matrix model takes them in place.

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

#include "gui/rows/matrix_data.h"
#include "gui/rows/result_rows.h"
#include "gui/state/work_controller.h"
#include "gui/views/folder_row_cache.h"
#include "gui/widgets/detection_matrix.h"
#include "rows/record_builders.h"

namespace mcd::gui {
namespace {

using testing::folder_record;
using testing::report_of;

core::FileReport dated(core::FileReport report, long long date) {
    report.last_analysis_date = date;
    return report;
}

std::vector<core::FolderFileResult> records() {
    return {
        folder_record("/p/a.exe", "1", "warning",
                      dated(report_of({{"Bkav", "malicious", "W32.AI"}, {"avast", "suspicious", ""}}), 1)),
        folder_record("/p/b.exe", "2", "clean", dated(report_of({{"Bkav", "undetected", ""}}), 1)),
        folder_record("/p/sub/c.exe", "3", "pending"),
        folder_record("/p/d.exe", "4", "warning", dated(report_of({{"Zoner", "malicious", "Gen"}}), 1)),
    };
}

std::vector<std::string> row_values(const SharedRows& rows, const std::string& key) {
    std::vector<std::string> values;
    for (const SharedRow& row : rows) {
        values.push_back(row->at(key));
    }
    return values;
}

std::vector<std::string> row_values(const RowList& rows, const std::string& key) {
    std::vector<std::string> values;
    for (const RowMap& row : rows) {
        values.push_back(row.at(key));
    }
    return values;
}

TEST(IncrementalResults, MatrixCacheAcrossChangesEqualsAFreshBuild) {
    MatrixCache cache;
    auto list = records();
    EXPECT_EQ(cache.build(list), _matrix_data(list));
    // A new answer for one file (new date, other findings), a file gone, a new one at the end.
    list[1].report = dated(report_of({{"Bkav", "malicious", "W32.AI"}, {"Avira", "malicious", "TR/Gen"}}), 2);
    list.erase(list.begin() + 3);
    list.push_back(
        folder_record("/p/e.exe", "5", "warning", dated(report_of({{"aegis", "malicious", "X"}}), 1)));
    const MatrixData kept = cache.build(list);
    EXPECT_EQ(kept, _matrix_data(list));
    EXPECT_EQ(kept.kinds,
              (std::vector<std::string>{"aegis: X", "avast: Verdächtig", "Avira: TR/Gen", "Bkav: W32.AI"}));
    EXPECT_EQ(kept.totals, (std::vector<int>{1, 1, 1, 2}));
}

TEST(IncrementalResults, SlicesFillUpAndEndAsAFullBuild) {
    const auto list = records();
    ResultState state;
    state.selected_folder = "/p";
    state.folder_records = list;
    FolderRowCache rows;
    MatrixCache matrix;

    const SharedRows first = rows.rows(state, false, 3);
    EXPECT_FALSE(rows.complete());
    EXPECT_EQ(first.size(), 3u);
    EXPECT_EQ(matrix.build(list, 3).lines.size(), 3u);
    EXPECT_FALSE(matrix.complete());

    const SharedRows second = rows.rows(state, false, 3);
    EXPECT_TRUE(rows.complete());
    EXPECT_EQ(rows.rebuilt_last(), 1u);
    EXPECT_EQ(row_values(second, "sha256_full"), row_values(folder_result_rows(state), "sha256_full"));
    EXPECT_EQ(row_values(second, "path"), (std::vector<std::string>{"a.exe", "d.exe", "b.exe", "sub/c.exe"}));
    // Rows kept from the first slice are the same objects: the table sees them as unchanged.
    EXPECT_EQ(std::count_if(second.begin(), second.end(),
                            [&](const SharedRow& row) {
                                return std::find(first.begin(), first.end(), row) != first.end();
                            }),
              3);
    EXPECT_EQ(matrix.build(list, 3), _matrix_data(list));
    EXPECT_TRUE(matrix.complete());
}

TEST(IncrementalResults, MatrixModelTakesNewLinesAndCountsInPlace) {
    DetectionMatrix view;
    // The test main fails on the tester's warnings.
    QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    auto list = records();
    view.refresh(list);
    QSignalSpy resets(view.model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(view.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(view.model(), &QAbstractItemModel::dataChanged);

    list.push_back(
        folder_record("/p/e.exe", "5", "warning", dated(report_of({{"Zoner", "malicious", "Gen"}}), 1)));
    view.refresh(list);
    EXPECT_EQ(resets.count(), 1);  // a new line: the sum line changes with it
    EXPECT_EQ(inserted.count(), 0);
    const MatrixModel& model = *view.model();
    EXPECT_EQ(model.index(4, 0).data().toString(), QStringLiteral("e.exe"));
    EXPECT_EQ(model.index(5, 0).data().toString(), QStringLiteral("Summe: 5 Programme"));
    EXPECT_EQ(model.index(5, 3).data().toString(), QStringLiteral("2"));

    // The same kinds with other counts: a change, no reset; a new kind: a reset.
    list[0].report = dated(report_of({{"Bkav", "malicious", "W32.AI"}}), 2);
    changed.clear();
    view.refresh(list);
    EXPECT_EQ(resets.count(), 2);  // avast's kind went with it
    list[3].report = dated(report_of({{"Zoner", "malicious", "Gen"}, {"Zoner", "malicious", "Gen"}}), 2);
    changed.clear();
    view.refresh(list);
    EXPECT_EQ(resets.count(), 2);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(model.index(3, 2).data().toString(), QStringLiteral("2"));
    EXPECT_EQ(model.matrix(), _matrix_data(list));
}

// Records merged the way the pump merges them, so the change journal tells the caches what was written.
TEST(IncrementalResults, ChangesNotedByThePumpGiveWhatAFullBuildGives) {
    ResultState state;
    state.selected_folder = "/p";
    RecordIndex<core::FolderFileResult> index;
    for (auto record : records()) {
        index.merge(state.folder_records, std::move(record), state.folder_changes);
    }
    FolderRowCache rows;
    MatrixCache matrix;
    MatrixData shown_matrix;
    const auto check = [&](bool by_changes, const std::string& step) {
        SCOPED_TRACE(step);
        const SharedRows shown = rows.rows(state, false);
        EXPECT_EQ(rows.took_changes_last(), by_changes);
        const RowList fresh = folder_result_rows(state);
        ASSERT_EQ(shown.size(), fresh.size());
        for (std::size_t row = 0; row < fresh.size(); ++row) {
            EXPECT_EQ(*shown[row], fresh[row]);
        }
        const auto data = matrix.update(state.folder_records, MatrixCache::UNLIMITED, &state.folder_changes);
        if (data) {
            shown_matrix = *data;  // nothing means: what is shown stays right
        }
        EXPECT_EQ(shown_matrix, _matrix_data(state.folder_records));
        const SharedRows pending = rows.rows(state, true);
        EXPECT_EQ(pending.size(), folder_result_rows(state, {.only_pending_uploads = true}).size());
    };
    check(false, "first look: the whole list");
    for (int filler = 0; filler < 30; ++filler) {
        std::string name = "f";
        name += std::to_string(filler);
        std::string path = "/p/more/";
        path.append(name).append(".exe");
        index.merge(state.folder_records, folder_record(path, name, filler % 3 == 0 ? "unknown" : "clean"),
                    state.folder_changes);
    }
    check(true, "many records at once: still only the written positions");

    struct Step {
        const char* name;
        core::FolderFileResult record;
    };
    const std::vector<Step> steps = {
        {"a pending file gets its answer and moves up",
         folder_record("/p/sub/c.exe", "3", "warning", dated(report_of({{"Zoner", "malicious", "Gen"}}), 2))},
        {"a warning loses its findings",
         folder_record("/p/a.exe", "1", "clean", dated(report_of({{"Bkav", "undetected", ""}}), 2))},
        {"a new file at the end", folder_record("/p/e.exe", "5", "unknown")},
        {"the same record again: nothing shown changes", folder_record("/p/e.exe", "5", "unknown")},
        {"a new kind of finding",
         folder_record("/p/b.exe", "2", "warning", dated(report_of({{"Avira", "malicious", "TR/Gen"}}), 3))},
    };
    for (const Step& step : steps) {
        index.merge(state.folder_records, step.record, state.folder_changes);
        check(true, step.name);
    }

    // A list replaced behind the pump's back is not taken for the old one, even with the same length.
    auto replaced = state.folder_records;
    replaced[0].status = "clean";
    state.folder_records = std::move(replaced);
    check(false, "replaced without a word");
    state.folder_changes.restart(state.folder_records);
    check(false, "replaced and the journal restarted");
    index.invalidate();
    index.merge(state.folder_records, folder_record("/p/g.exe", "7", "pending"), state.folder_changes);
    check(false, "the index rebuilt from the replaced list");
    index.merge(state.folder_records, folder_record("/p/g.exe", "7", "clean"), state.folder_changes);
    check(true, "and then merged into it");
}

// A list that arrives whole (a restored run) is shown in slices: after the first look each slice goes on
// where the last one stopped instead of going through the whole list again, and the last one ends as a
// full build would.
TEST(IncrementalResults, SlicesOfAListThatArrivedWholeGoOnWhereTheLastOneStopped) {
    ResultState state;
    state.selected_folder = "/p";
    for (int number = 0; number < 10; ++number) {
        std::string name = "f";
        name += std::to_string(number);
        std::string path = "/p/";
        path.append(name).append(".exe");
        state.folder_records.push_back(
            number % 4 == 0
                ? folder_record(path, name, "warning",
                                dated(report_of({{"Bkav", "malicious", "W32.AI"}}), number))
                : folder_record(path, name, "clean", dated(report_of({{"Bkav", "undetected", ""}}), 1)));
    }
    state.folder_changes.restart(state.folder_records);
    FolderRowCache rows;
    MatrixCache matrix;
    const std::vector<std::size_t> shown_sizes = {3, 6, 9, 10};
    for (std::size_t call = 0; call < shown_sizes.size(); ++call) {
        SCOPED_TRACE(call);
        const bool last = call + 1 == shown_sizes.size();
        EXPECT_EQ(rows.rows(state, false, 3).size(), shown_sizes[call]);
        EXPECT_EQ(rows.took_changes_last(), call > 0);
        EXPECT_EQ(rows.rebuilt_last(), last ? 1u : 3u);
        EXPECT_EQ(rows.complete(), last);
        const auto data = matrix.update(state.folder_records, 3, &state.folder_changes);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->lines.size(), shown_sizes[call]);
        EXPECT_EQ(matrix.complete(), last);
    }
    const SharedRows shown = rows.rows(state, false, 3);
    const RowList fresh = folder_result_rows(state);
    ASSERT_EQ(shown.size(), fresh.size());
    for (std::size_t row = 0; row < fresh.size(); ++row) {
        EXPECT_EQ(*shown[row], fresh[row]);
    }
    EXPECT_EQ(rows.rebuilt_last(), 0u);
    EXPECT_EQ(matrix.update(state.folder_records, 3, &state.folder_changes), std::nullopt);
    EXPECT_EQ(matrix.build(state.folder_records), _matrix_data(state.folder_records));
}

// The rows of records that left the list are freed a slice per call, never all in the call that dropped
// them, and rows still shown stay.
TEST(IncrementalResults, RowsOfRecordsThatLeftAreFreedASliceAtATime) {
    constexpr std::size_t slice = FolderRowCache::RELEASE_SLICE;
    const std::size_t count = 2 * slice + 5;
    struct Case {
        const char* name;
        std::size_t kept;  // records at the front of the list that stay
        std::filesystem::path folder;
    };
    const Case cases[] = {
        {"a new run empties the list", 0, "/p"},
        {"another folder is chosen: every row is built anew", count, "/q"},
        {"half of the records leave", count / 2, "/p"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ResultState state;
        state.selected_folder = "/p";
        for (std::size_t index = 0; index < count; ++index) {
            state.folder_records.push_back(
                folder_record("/p/f" + std::to_string(index) + ".exe", "s" + std::to_string(index), "clean"));
        }
        FolderRowCache cache;
        std::map<std::string, std::weak_ptr<const RowMap>> rows_of;
        for (const SharedRow& row : cache.rows(state, false)) {
            rows_of.emplace(row->at("sha256_full"), row);
        }
        ASSERT_EQ(rows_of.size(), count);
        const auto alive = [&] {
            return static_cast<std::size_t>(std::count_if(
                rows_of.begin(), rows_of.end(), [](const auto& item) { return !item.second.expired(); }));
        };

        state.folder_records.resize(test.kept);
        state.folder_changes.restart(state.folder_records);
        state.selected_folder = test.folder;
        const SharedRows shown = cache.rows(state, false);
        EXPECT_EQ(shown.size(), test.kept);
        const bool same_folder = test.folder == "/p";
        const std::size_t left = same_folder ? count - test.kept : count;
        EXPECT_TRUE(cache.releasing());
        EXPECT_GE(alive(), count - slice);  // not freed in the call that dropped them
        std::size_t calls = 0;
        while (cache.releasing() && calls < count) {
            const std::size_t before = alive();
            // Every other step is a redraw, which frees a slice as well.
            if (calls % 2 == 0) {
                cache.release_retired();
            } else {
                EXPECT_EQ(cache.rows(state, false).size(), shown.size());
            }
            ++calls;
            EXPECT_LE(before - alive(), slice);
            EXPECT_GT(before - alive(), 0u);
        }
        EXPECT_EQ(calls, (left + slice - 1) / slice);
        // Left: the rows still shown, the same objects as before when the folder stayed.
        EXPECT_EQ(alive(), count - left);
        if (same_folder) {
            for (const SharedRow& row : shown) {
                EXPECT_EQ(rows_of.at(row->at("sha256_full")).lock(), row);
            }
        }
    }
}

}  // namespace
}  // namespace mcd::gui
