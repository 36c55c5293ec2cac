#pragma once

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "gui/rows/row_map.h"
#include "gui/text.h"
#include "gui/widgets/roles.h"
#include "gui/widgets/sortable_table.h"

namespace mcd::gui::testing {

// Text of a cell as the table shows it.
inline std::string shown(const SortableTable& table, int row, const std::string& key) {
    const int column = table.model()->column_of(key);
    return to_utf8(table.model()->index(row, column).data(Qt::DisplayRole).toString());
}

inline std::vector<std::string> column_values(const SortableTable& table, const std::string& key) {
    std::vector<std::string> values;
    for (int row = 0; row < table.model()->rowCount(); ++row) {
        values.push_back(
            to_utf8(table.model()->index(row, table.model()->column_of(key)).data(RawValueRole).toString()));
    }
    return values;
}

inline std::string heading(const SortableTable& table, const std::string& key) {
    return to_utf8(table.model()->heading(table.model()->column_of(key)));
}

// Clicks a heading the way the user does.
inline void click_heading(SortableTable& table, const std::string& key) {
    QHeaderView* header = table.tree()->horizontalHeader();
    const int column = table.model()->column_of(key);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
}

// The centre of a row's first visible data cell, in viewport coordinates.
inline QPoint row_point(const SortableTable& table, int row) {
    return table.tree()->visualRect(table.model()->index(row, 1)).center();
}

struct ShownTable {
    QWidget window;
    SortableTable* table;
    std::unique_ptr<QAbstractItemModelTester> tester;

    ShownTable(const std::vector<ColumnDef>& columns, TableOptions options = {}, int width = 900) {
        table = new SortableTable(&window, columns, std::move(options));
        tester = std::make_unique<QAbstractItemModelTester>(
            table->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
        window.resize(width, 400);
        table->resize(width, 400);
        window.show();
    }
};

}  // namespace mcd::gui::testing
