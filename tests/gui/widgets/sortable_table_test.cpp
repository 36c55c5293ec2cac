#include "gui/widgets/sortable_table.h"

#include <QAction>
#include <QBrush>
#include <QColor>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "gui/style/styles.h"
#include "gui/widgets/scrollable_view.h"
#include "widgets/table_fixture.h"

namespace mcd::gui {
namespace {

using testing::click_heading;
using testing::column_values;
using testing::heading;
using testing::shown;
using testing::ShownTable;

const std::vector<ColumnDef> COLUMNS = {{"name", "Name", 120}, {"value", "Wert", 80}};

RowList value_rows() {
    return {{{"name", "e"}, {"value", "abc"}},
            {{"name", "d"}, {"value", "12,5"}},
            {{"name", "c"}, {"value", ""}},
            {{"name", "b"}, {"value", "Abd"}},
            {{"name", "a"}, {"value", "100"}}};
}

TEST(SortableTable, HeadingClicksSortNumbersFirstAndFlipWithMarkers) {
    ShownTable shown_table(COLUMNS);
    SortableTable& table = *shown_table.table;
    table.set_rows(value_rows());
    EXPECT_EQ(heading(table, "value"), "Wert  ↕");
    EXPECT_EQ(heading(table, "number"), "Nr.  ↕");

    click_heading(table, "value");
    EXPECT_EQ(column_values(table, "value"), (std::vector<std::string>{"12,5", "100", "", "abc", "Abd"}));
    EXPECT_EQ(heading(table, "value"), "Wert  ▲");
    EXPECT_EQ(column_values(table, "number"), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    // Too narrow a column shortens the label but keeps the marker.
    const int value_column = table.model()->column_of("value");
    EXPECT_EQ(table.model()->headerData(value_column, Qt::Horizontal, Qt::DisplayRole).toString(), "Wert  ▲");
    table.tree()->horizontalHeader()->resizeSection(value_column, 45);
    const QString fitted =
        table.model()->headerData(value_column, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_TRUE(fitted.endsWith(QStringLiteral("…  ▲"))) << fitted.toStdString();

    click_heading(table, "value");
    EXPECT_EQ(column_values(table, "value"), (std::vector<std::string>{"Abd", "abc", "", "100", "12,5"}));
    EXPECT_EQ(heading(table, "value"), "Wert  ▼");

    click_heading(table, "name");
    EXPECT_EQ(column_values(table, "name"), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(heading(table, "name"), "Name  ▲");
    EXPECT_EQ(heading(table, "value"), "Wert  ↕");
    EXPECT_EQ(heading(table, "number"), "Nr.  ↕");

    // "Nr." twice turns the shown order round and numbers again from the top.
    click_heading(table, "number");
    click_heading(table, "number");
    EXPECT_EQ(heading(table, "number"), "Nr.  ▼");
    EXPECT_EQ(column_values(table, "name"), (std::vector<std::string>{"e", "d", "c", "b", "a"}));
    EXPECT_EQ(column_values(table, "number"), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

TEST(SortableTable, EqualKeysKeepTheirOrderInBothDirections) {
    ShownTable shown_table(COLUMNS);
    SortableTable& table = *shown_table.table;
    table.set_rows({{{"name", "x1"}, {"value", "1"}},
                    {{"name", "y"}, {"value", "2"}},
                    {{"name", "x2"}, {"value", "1,0"}},
                    {{"name", "x3"}, {"value", "1"}}});
    table.sort_by("value");
    EXPECT_EQ(column_values(table, "name"), (std::vector<std::string>{"x1", "x2", "x3", "y"}));
    table.sort_by("value");
    EXPECT_EQ(column_values(table, "name"), (std::vector<std::string>{"y", "x1", "x2", "x3"}));
}

RowList file_rows(const std::vector<std::string>& names) {
    RowList rows;
    for (const std::string& name : names) {
        rows.push_back(
            {{"name", name}, {"value", std::to_string(name.size())}, {"sha256_full", "sha-" + name}});
    }
    return rows;
}

TEST(SortableTable, RefreshKeepsSortSelectionAndTheRowADoubleClickOpens) {
    std::vector<RowMap> activated;
    TableOptions options;
    options.on_activate = [&activated](const RowMap& row) { activated.push_back(row); };
    ShownTable shown_table(COLUMNS, std::move(options));
    SortableTable& table = *shown_table.table;
    table.set_rows(file_rows({"gamma", "alpha", "beta"}));
    table.sort_by("name");
    table.sort_by("name");  // descending: gamma, beta, alpha
    QTest::mouseClick(table.tree()->viewport(), Qt::LeftButton, {}, testing::row_point(table, 1));
    ASSERT_EQ(table.selected_row()->at("name"), "beta");

    // A refresh brings a new row that sorts before the selected one, and the rows come in another order.
    table.set_rows(file_rows({"alpha", "delta", "beta", "gamma"}));
    EXPECT_EQ(column_values(table, "name"), (std::vector<std::string>{"gamma", "delta", "beta", "alpha"}));
    EXPECT_EQ(heading(table, "name"), "Name  ▼");
    const auto selected = table.selected_rows();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].at("name"), "beta");
    EXPECT_EQ(selected[0].at("number"), "3");

    QTest::mouseClick(table.tree()->viewport(), Qt::LeftButton, {}, testing::row_point(table, 2));
    QTest::mouseDClick(table.tree()->viewport(), Qt::LeftButton, {}, testing::row_point(table, 2));
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_EQ(activated[0].at("name"), "beta");
    EXPECT_EQ(activated[0].at("sha256_full"), "sha-beta");

    // Enter opens the current row as well.
    table.tree()->setFocus();
    QTest::keyClick(table.tree(), Qt::Key_Return);
    ASSERT_EQ(activated.size(), 2u);
    EXPECT_EQ(activated[1].at("name"), "beta");
}

TEST(SortableTable, RowsKeepHiddenKeysAndMissingColumnsReadEmpty) {
    ShownTable shown_table(COLUMNS);
    SortableTable& table = *shown_table.table;
    table.set_rows({{{"name", "<b>x</b>.exe"}, {"state_path", "/runs/a.json"}}});
    EXPECT_EQ(shown(table, 0, "name"), "<b>x</b>.exe");
    EXPECT_EQ(shown(table, 0, "value"), "");
    table.tree()->selectRow(0);
    const RowMap row = *table.selected_row();
    EXPECT_EQ(row.at("state_path"), "/runs/a.json");
    EXPECT_EQ(row.at("value"), "");
    EXPECT_EQ(row.at("number"), "1");
    EXPECT_FALSE(SortableTable(nullptr, COLUMNS).selected_row().has_value());
}

TEST(SortableTable, DetectionRowsAreYellowEveryOtherRowWhite) {
    ShownTable shown_table(COLUMNS);
    SortableTable& table = *shown_table.table;
    table.set_rows({{{"category", "malicious"}},
                    {{"category", "suspicious"}},
                    {{"category", "undetected"}},
                    {{"name", "ohne Kategorie"}}});
    const std::vector<QColor> expected = {QColor("#fff7dc"), QColor("#fff7dc"), QColor("#ffffff"),
                                          QColor("#ffffff")};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) {
            EXPECT_EQ(table.model()->index(row, column).data(Qt::BackgroundRole).value<QBrush>().color(),
                      expected[static_cast<std::size_t>(row)]);
        }
    }
}

TEST(SortableTable, TheLastVisibleColumnCannotBeHidden) {
    ShownTable shown_table({{"a", "A", 100}, {"b", "B", 100}, {"c", "C", 100}});
    SortableTable& table = *shown_table.table;
    const QList<QAction*> entries = table.columns_button()->menu()->actions();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[1]->text(), "B");
    entries[1]->setChecked(false);
    EXPECT_FALSE(table.column_visible("b"));
    EXPECT_TRUE(table.optimised_once());
    entries[0]->setChecked(false);
    entries[2]->setChecked(false);
    EXPECT_TRUE(entries[0]->isChecked());
    EXPECT_TRUE(table.column_visible("a"));
    EXPECT_FALSE(table.column_visible("b"));
    EXPECT_FALSE(table.column_visible("c"));
    EXPECT_FALSE(table.tree()->isColumnHidden(0));  // "Nr." stays
}

TEST(SortableTable, WidthOptimisationSharesAtLeast480PixelsByBaseWidth) {
    ShownTable shown_table({{"a", "A", 100}, {"b", "B", 300}, {"c", "C", 10}}, {}, 300);
    SortableTable& table = *shown_table.table;
    table.optimize_widths();
    QHeaderView* header = table.tree()->horizontalHeader();
    // 480 px over base widths 58 + 100 + 300 + 10 = 468.
    EXPECT_EQ(header->sectionSize(0), 60);  // 59 by share, 60 at least
    EXPECT_EQ(header->sectionSize(1), 102);
    EXPECT_EQ(header->sectionSize(2), 307);
    EXPECT_EQ(header->sectionSize(3), 60);

    shown_table.window.resize(1200, 400);
    table.resize(1200, 400);
    table.set_column_visible("b", false);  // runs the optimisation again
    const int available = table.tree()->viewport()->width() - 8;
    EXPECT_EQ(header->sectionSize(1), available * 100 / 168);
}

TEST(SortableTable, InitialOptimisationWaitsUntilTheTableIsWideEnough) {
    ShownTable shown_table(COLUMNS, {}, 400);
    SortableTable& table = *shown_table.table;
    for (int i = 0; i < 5; ++i) {
        table.ensure_initial_optimization();  // as every view switch does
    }
    QTest::qWait(250);
    EXPECT_FALSE(table.optimised_once());
    shown_table.window.resize(900, 400);
    table.resize(900, 400);
    EXPECT_TRUE(QTest::qWaitFor([&] { return table.optimised_once(); }, 1000));
    const int widths = table.tree()->horizontalHeader()->sectionSize(1);
    table.tree()->horizontalHeader()->resizeSection(1, 300);
    table.ensure_initial_optimization();  // once only: the user's width stays
    EXPECT_EQ(table.tree()->horizontalHeader()->sectionSize(1), 300);
    EXPECT_NE(widths, 300);
}

TEST(SortableTable, WrapSwitchChangesCellsHereAndRowHeightEverywhere) {
    ShownTable first(COLUMNS);
    ShownTable second(COLUMNS);
    const std::string long_value = "Trojan:Win32/Wacatac.B!ml und weitere Erkennungen aus der Heuristik";
    first.table->set_rows({{{"name", long_value}}});
    second.table->set_rows({{{"name", long_value}}});
    first.table->tree()->horizontalHeader()->resizeSection(1, 160);
    EXPECT_NE(shown(*first.table, 0, "name").find('\n'), std::string::npos);
    EXPECT_EQ(first.table->tree()->rowHeight(0), WRAPPED_ROW_HEIGHT);

    QTest::mouseClick(first.table->wrap_button(), Qt::LeftButton);
    EXPECT_EQ(first.table->wrap_button()->text(), "Umbruch: Aus");
    EXPECT_EQ(shown(*first.table, 0, "name"), long_value.substr(0, 55) + "…");
    EXPECT_EQ(first.table->tree()->rowHeight(0), SHORT_ROW_HEIGHT);
    EXPECT_EQ(second.table->tree()->rowHeight(0), SHORT_ROW_HEIGHT);
    EXPECT_NE(shown(*second.table, 0, "name").find('\n'), std::string::npos);  // its cells still wrap

    first.table->toggle_wrap();
    EXPECT_EQ(first.table->wrap_button()->text(), "Umbruch: Ein");
    EXPECT_EQ(second.table->tree()->rowHeight(0), WRAPPED_ROW_HEIGHT);
}

void wheel(QWidget* target, int delta) {
    const QPointF at(20, 20);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

TEST(SortableTable, WheelScrollsTheTableNeverThePageAndSmallDeltasAddUp) {
    ScrollableView page;
    page.resize(900, 300);
    auto* table = new SortableTable(page.content(), COLUMNS);
    auto* layout = new QVBoxLayout(page.content());
    layout->addWidget(table);
    page.content()->setMinimumHeight(1500);  // the page itself can scroll
    page.show();
    QApplication::processEvents();  // lays the page out
    RowList rows;
    for (int i = 0; i < 100; ++i) {
        rows.push_back({{"name", "Datei " + std::to_string(i)}});
    }
    table->set_rows(rows);
    QScrollBar* page_bar = page.verticalScrollBar();
    ASSERT_GT(page_bar->maximum(), 0);
    ASSERT_GT(table->v_scroll()->maximum(), 5);

    wheel(table->tree()->viewport(), -120);
    EXPECT_EQ(table->v_scroll()->value(), 1);
    wheel(table->tree()->viewport(), -240);
    EXPECT_EQ(table->v_scroll()->value(), 3);
    wheel(table->tree()->viewport(), -60);
    EXPECT_EQ(table->v_scroll()->value(), 3);
    wheel(table->tree()->viewport(), -60);  // a touchpad's halves make one notch together
    EXPECT_EQ(table->v_scroll()->value(), 4);
    wheel(table->tree()->viewport(), 120);
    EXPECT_EQ(table->v_scroll()->value(), 3);
    table->v_scroll()->setValue(0);
    wheel(table->tree()->viewport(), 120);  // at the top: the page stays where it is
    EXPECT_EQ(page_bar->value(), 0);

    page_bar->setValue(200);
    page.scroll_to_origin();
    EXPECT_EQ(page_bar->value(), 0);
}

TEST(SortableTable, RefreshKeepsTheScrollPosition) {
    ShownTable shown_table(COLUMNS);
    RowList rows;
    for (int i = 0; i < 200; ++i) {
        rows.push_back({{"name", "Datei " + std::to_string(i)}, {"sha256_full", std::to_string(i)}});
    }
    shown_table.table->set_rows(rows);
    shown_table.table->v_scroll()->setValue(40);
    shown_table.table->set_rows(rows);
    EXPECT_EQ(shown_table.table->v_scroll()->value(), 40);
}

}  // namespace
}  // namespace mcd::gui
