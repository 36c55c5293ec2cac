// New row lists taken into a result table in place: the order under every sort matches a table filled
// from scratch, changed rows show their new values, the selection stays on its row, and only a list that
// drops rows resets the model.

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "gui/widgets/sortable_table.h"
#include "widgets/table_fixture.h"

namespace mcd::gui {
namespace {

using testing::column_values;
using testing::ShownTable;

const std::vector<ColumnDef> COLUMNS = {{"name", "Name", 120}, {"value", "Wert", 80}};

RowMap row_of(int id, const std::string& value) {
    return {{"sha256_full", "id" + std::to_string(id)},
            {"name", "file" + std::to_string(id % 7)},
            {"value", value}};
}

std::vector<std::string> shown_ids(const SortableTable& table) {
    std::vector<std::string> ids;
    for (int row = 0; row < table.model()->rowCount(); ++row) {
        ids.push_back(table.model()->row_at(row).at("sha256_full"));
    }
    return ids;
}

std::string selected_id(const SortableTable& table) {
    const auto row = table.selected_row();
    return row ? row->at("sha256_full") : std::string();
}

void select_id(SortableTable& table, const std::string& id) {
    const std::vector<std::string> ids = shown_ids(table);
    const auto found = std::find(ids.begin(), ids.end(), id);
    ASSERT_NE(found, ids.end());
    table.tree()->selectRow(static_cast<int>(found - ids.begin()));
}

struct SortCase {
    const char* name;
    std::vector<std::string> clicks;  // headings clicked before the updates
};

class TableUpdate : public ::testing::TestWithParam<SortCase> {};

// Random rounds of changed values, new rows and a shuffled given order against a table filled afresh with
// the same rows and sorted the same way.
TEST_P(TableUpdate, OrderMatchesAFreshTableAndSelectionStaysWithoutReset) {
    std::mt19937 random(7);
    std::vector<RowMap> rows;
    for (int id = 0; id < 40; ++id) {
        rows.push_back(row_of(id, std::to_string(random() % 50)));
    }
    ShownTable shown_table(COLUMNS);
    SortableTable& table = *shown_table.table;
    QAbstractItemModelTester tester(table.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    table.set_rows(rows);
    for (const std::string& key : GetParam().clicks) {
        table.sort_by(key);
    }
    select_id(table, "id5");
    QSignalSpy resets(table.model(), &QAbstractItemModel::modelReset);
    int next_id = 40;
    for (int round = 0; round < 12; ++round) {
        for (int change = 0; change < 6; ++change) {
            rows[random() % rows.size()]["value"] = std::to_string(random() % 50);
        }
        for (int added = 0; added < static_cast<int>(random() % 3); ++added) {
            rows.push_back(row_of(next_id++, std::to_string(random() % 50)));
        }
        std::shuffle(rows.begin(), rows.end(), random);
        table.set_rows(rows);

        ShownTable fresh(COLUMNS);
        for (const std::string& key : GetParam().clicks) {
            fresh.table->sort_by(key);  // a new list is sorted by the last choice, stable on its order
        }
        fresh.table->set_rows(rows);
        ASSERT_EQ(shown_ids(table), shown_ids(*fresh.table)) << "round " << round;
        ASSERT_EQ(column_values(table, "value"), column_values(*fresh.table, "value")) << "round " << round;
        ASSERT_EQ(selected_id(table), "id5") << "round " << round;
    }
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(table.row_count(), rows.size());
}

INSTANTIATE_TEST_SUITE_P(Sorts, TableUpdate,
                         ::testing::Values(SortCase{"unsorted", {}}, SortCase{"value_up", {"value"}},
                                           SortCase{"value_down", {"value", "value"}},
                                           SortCase{"name_then_value", {"name", "value"}},
                                           SortCase{"number_down", {"number", "number"}}),
                         [](const ::testing::TestParamInfo<SortCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

TEST(TableUpdate, OnlyChangedSharedRowsAreAnnouncedAndDroppedRowsReset) {
    ShownTable shown_table(COLUMNS);
    SortableTable& table = *shown_table.table;
    SharedRows rows;
    for (int id = 0; id < 5; ++id) {
        rows.push_back(std::make_shared<const RowMap>(row_of(id, std::to_string(id))));
    }
    table.set_shared_rows(rows);
    QSignalSpy changed(table.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(table.model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(table.model(), &QAbstractItemModel::rowsInserted);

    table.set_shared_rows(rows);
    EXPECT_EQ(changed.count(), 0);

    // A new pointer with the same content is no change either; a new value is, on its own line only.
    rows[1] = std::make_shared<const RowMap>(*rows[1]);
    rows[3] = std::make_shared<const RowMap>(row_of(3, "neu"));
    rows.push_back(std::make_shared<const RowMap>(row_of(9, "9")));
    table.set_shared_rows(rows);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.front()[0].toModelIndex().row(), 3);
    EXPECT_EQ(changed.front()[1].toModelIndex().row(), 3);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.front()[1].toInt(), 5);
    EXPECT_EQ(column_values(table, "value"), (std::vector<std::string>{"0", "1", "2", "neu", "4", "9"}));
    EXPECT_EQ(resets.count(), 0);

    // A filter drops rows: the model starts over, and the selection is found again by its row.
    select_id(table, "id4");
    rows.erase(rows.begin() + 1, rows.begin() + 3);
    table.set_shared_rows(rows);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(table.row_count(), 4u);
    EXPECT_EQ(selected_id(table), "id4");
}

}  // namespace
}  // namespace mcd::gui
