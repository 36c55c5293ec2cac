// The result table's filter field, its German sort order, its row menu and copy command, and the layout
// it keeps across starts.

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gui/rows/row_keys.h"
#include "widgets/table_fixture.h"

namespace mcd::gui {
namespace {

using testing::column_values;
using testing::row_point;
using testing::ShownTable;

const std::vector<ColumnDef> FILE_COLUMNS = {
    {"status", "Status", 100},     {"file", "Datei", 160},       {"path", "Relativer Pfad", 200},
    {"warnings", "Warnungen", 80}, {"findings", "Befunde", 220}, {"sha256", "SHA-256 (kurz)", 150},
};

RowMap file_row(const std::string& file, const std::string& path, const std::string& sha, int warnings,
                const std::string& findings, const std::string& status = "Warnung") {
    return {{"status", status},     {"file", file},
            {"path", path},         {"warnings", std::to_string(warnings)},
            {"findings", findings}, {"sha256", sha.substr(0, 16) + "…"},
            {"sha256_full", sha},   {"category", warnings > 0 ? "malicious" : "clean"}};
}

std::string sha_of(char c) {
    return std::string(64, c);
}

RowList file_rows() {
    return {
        file_row("Bildwandler.exe", "bin/Bildwandler.exe", sha_of('a'), 6, "Bkav: W32.AIDetectMalware"),
        file_row("Ärgerlich.exe", "tools/alt/Ärgerlich.exe", sha_of('b'), 0, "–", "Ohne Befund"),
        file_row("setup.exe", "Setup/setup.exe", "0123456789abcdef" + std::string(48, 'c'), 2,
                 "DeepInstinct: MALICIOUS"),
        file_row("helper.exe", "bin/helper.exe", sha_of('d'), 0, "–", "Unbekannt"),
    };
}

std::vector<std::string> shown_files(const SortableTable& table) {
    return column_values(table, "file");
}

TEST(TableFilter, MatchesFileNamePathHashEngineAndVerdict) {
    struct Case {
        std::string text;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"", {"Bildwandler.exe", "Ärgerlich.exe", "setup.exe", "helper.exe"}},
        {"bildwandler", {"Bildwandler.exe"}},         // file name, any case
        {"ÄRGER", {"Ärgerlich.exe"}},                 // umlauts fold too
        {"tools/alt", {"Ärgerlich.exe"}},             // path
        {"bin/", {"Bildwandler.exe", "helper.exe"}},  // path part of two rows
        {std::string(20, 'd'), {"helper.exe"}},       // the full hash, beyond the shown 16 characters
        {"0123456789ABCDEF", {"setup.exe"}},          // hash in upper case
        {"deepinstinct", {"setup.exe"}},              // engine
        {"w32.aidetect", {"Bildwandler.exe"}},        // detection name
        {"unbekannt", {"helper.exe"}},                // verdict
        {"  setup  ", {"setup.exe"}},                 // blanks around the text
        {"kein solcher text", {}},
    };
    ShownTable shown(FILE_COLUMNS);
    SortableTable& table = *shown.table;
    table.set_rows(file_rows());
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        table.set_filter_text(test.text);
        EXPECT_EQ(shown_files(table), test.files);
        EXPECT_EQ(table.total_row_count(), 4U);
        // "n von m" appears only while the filter hides rows.
        EXPECT_EQ(table.filter_count_label()->isVisibleTo(&table), test.files.size() != 4);
        if (test.files.size() != 4) {
            EXPECT_EQ(table.filter_count_label()->text().toStdString(),
                      std::to_string(test.files.size()) + " von 4");
        }
    }
}

TEST(TableFilter, TypingFiltersAfterAPauseAndRowsThatArriveAreFilteredToo) {
    ShownTable shown(FILE_COLUMNS);
    SortableTable& table = *shown.table;
    table.set_rows(file_rows());
    QTest::keyClicks(table.filter_field(), "bin");
    EXPECT_EQ(table.row_count(), 4U);  // not yet: typing goes on
    QTest::qWait(SortableTable::FILTER_DELAY_MS + 100);
    EXPECT_EQ(shown_files(table), (std::vector<std::string>{"Bildwandler.exe", "helper.exe"}));

    // A refresh with one matching row more and one other row more takes them in place.
    SharedRows rows;
    for (RowMap& row : file_rows()) {
        rows.push_back(std::make_shared<const RowMap>(std::move(row)));
    }
    table.set_shared_rows(rows);
    QSignalSpy resets(table.model(), &QAbstractItemModel::modelReset);
    SharedRows more = rows;
    more.push_back(std::make_shared<const RowMap>(file_row("neu.exe", "bin/neu.exe", sha_of('e'), 0, "–")));
    more.push_back(
        std::make_shared<const RowMap>(file_row("fremd.exe", "lib/fremd.exe", sha_of('f'), 0, "–")));
    table.set_shared_rows(more);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(shown_files(table), (std::vector<std::string>{"Bildwandler.exe", "helper.exe", "neu.exe"}));
    EXPECT_EQ(table.total_row_count(), 6U);
    EXPECT_EQ(table.filter_count_label()->text().toStdString(), "3 von 6");

    // A shown row whose values stop matching leaves the table.
    SharedRows moved = more;
    moved[3] = std::make_shared<const RowMap>(file_row("helper.exe", "lib/helper.exe", sha_of('d'), 0, "–"));
    table.set_shared_rows(moved);
    EXPECT_EQ(shown_files(table), (std::vector<std::string>{"Bildwandler.exe", "neu.exe"}));

    // Clearing the filter shows every row again, in the given order.
    table.set_filter_text("");
    EXPECT_EQ(shown_files(table), (std::vector<std::string>{"Bildwandler.exe", "Ärgerlich.exe", "setup.exe",
                                                            "helper.exe", "neu.exe", "fremd.exe"}));
}

TEST(TableSort, TextsCompareTheGermanWayWithNumbersByValue) {
    ShownTable shown({{"name", "Name", 200}});
    SortableTable& table = *shown.table;
    RowList rows;
    for (const char* name : {"Zebra", "Datei 10", "ärger", "Bär", "Datei 9", "apfel", "Ärger", "10", "2,5",
                             "Öl", "Ofen", "datei 1"}) {
        rows.push_back({{"name", name}});
    }
    table.set_rows(rows);
    table.sort_by("name");
    // Numbers first by value, then the texts: umlauts with their base letter, case ignored (equal keys
    // keep their given order), digit runs by value.
    EXPECT_EQ(column_values(table, "name"),
              (std::vector<std::string>{"2,5", "10", "apfel", "ärger", "Ärger", "Bär", "datei 1", "Datei 9",
                                        "Datei 10", "Ofen", "Öl", "Zebra"}));
    table.sort_by("name");
    EXPECT_EQ(column_values(table, "name").front(), "Zebra");
    EXPECT_EQ(column_values(table, "name").back(), "2,5");
}

TEST(TableSort, TheSortIsAppliedAgainWhenRowsArriveSoDetectionsStayOnTop) {
    ShownTable shown(FILE_COLUMNS);
    SortableTable& table = *shown.table;
    RowList rows = file_rows();
    table.set_rows(rows);
    table.sort_by("warnings");
    table.sort_by("warnings");  // descending
    ASSERT_EQ(column_values(table, "warnings"), (std::vector<std::string>{"6", "2", "0", "0"}));

    // A run's next refresh: one row gets a detection, a new row with more detections arrives.
    rows[3] = file_row("helper.exe", "bin/helper.exe", sha_of('d'), 4, "Cylance: Unsafe");
    rows.push_back(file_row("neu.exe", "bin/neu.exe", sha_of('e'), 9, "Bkav: W32"));
    table.set_rows(rows);
    EXPECT_EQ(shown_files(table), (std::vector<std::string>{"neu.exe", "Bildwandler.exe", "helper.exe",
                                                            "setup.exe", "Ärgerlich.exe"}));
    EXPECT_EQ(table.sort_column(), "warnings");
    EXPECT_TRUE(table.sort_reverse());
    // A list that drops rows (another run) resets the model and is sorted the same way.
    rows.erase(rows.begin());
    table.set_rows(rows);
    EXPECT_EQ(column_values(table, "warnings"), (std::vector<std::string>{"9", "4", "2", "0"}));
}

struct FakeTableActions : TableActions {
    std::map<RowAction, bool> available;
    std::vector<std::pair<RowAction, std::string>> calls;
    std::vector<std::string> copied;

    bool row_action_available(RowAction action, const RowMap&) override { return available[action]; }
    void row_action(RowAction action, const RowMap& row) override {
        calls.emplace_back(action, row.at("sha256_full"));
    }
    void copy_text(const std::string& text) override { copied.push_back(text); }
};

TEST(TableRows, CtrlCCopiesTheSelectedRowsWithAHeadingLineInShownOrder) {
    TableOptions options;
    options.multi_select = true;
    ShownTable shown(FILE_COLUMNS, options);
    SortableTable& table = *shown.table;
    FakeTableActions actions;
    table.set_table_actions(&actions);
    RowList rows = file_rows();
    rows[0]["findings"] = "Bkav: W32\tmit Tab\nund Zeile";
    table.set_rows(rows);
    table.set_column_visible("path", false);
    // Rows 3 and 1, selected in that order, are copied top to bottom.
    table.tree()->selectionModel()->select(table.model()->index(2, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table.tree()->selectionModel()->select(table.model()->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table.tree()->setFocus();
    QTest::keyClick(table.tree(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(actions.copied.size(), 1U);
    EXPECT_EQ(actions.copied[0],
              "Status\tDatei\tWarnungen\tBefunde\tSHA-256 (kurz)\n"
              "Warnung\tBildwandler.exe\t6\tBkav: W32 mit Tab und Zeile\taaaaaaaaaaaaaaaa…\n"
              "Warnung\tsetup.exe\t2\tDeepInstinct: MALICIOUS\t0123456789abcdef…\n");

    // Moved columns are copied in their shown order; nothing selected copies nothing.
    QHeaderView* header = table.tree()->horizontalHeader();
    header->moveSection(header->visualIndex(table.model()->column_of("warnings")), 1);
    EXPECT_TRUE(table.selected_rows_text().starts_with("Warnungen\tStatus\tDatei\t"));
    table.tree()->clearSelection();
    QTest::keyClick(table.tree(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(actions.copied.size(), 1U);
}

TEST(TableRows, TheRowMenuOffersTheFiveEntriesForTheRowUnderThePointer) {
    ShownTable shown(FILE_COLUMNS);
    SortableTable& table = *shown.table;
    table.set_rows(file_rows());
    EXPECT_EQ(table.open_row_menu(row_point(table, 1)), nullptr);  // no commands, no menu

    FakeTableActions actions;
    actions.available = {{RowAction::copy_sha256, true},
                         {RowAction::copy_path, true},
                         {RowAction::open_folder, true},
                         {RowAction::open_report, false},
                         {RowAction::prepare_report, true}};
    table.set_table_actions(&actions);
    QMenu* menu = table.open_row_menu(row_point(table, 2));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), "rowMenu");
    std::vector<std::string> texts;
    std::vector<bool> enabled;
    for (const QAction* action : menu->actions()) {
        texts.push_back(action->text().toStdString());
        enabled.push_back(action->isEnabled());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"SHA-256 kopieren", "Pfad kopieren", "Ordner öffnen",
                                               "VirusTotal-Bericht öffnen", "Meldung vorbereiten"}));
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, true, false, true}));
    // The row under the pointer becomes the selected one.
    ASSERT_TRUE(table.selected_row().has_value());
    EXPECT_EQ(table.selected_row()->at("file"), "setup.exe");
    menu->actions()[1]->trigger();
    menu->close();
    ASSERT_EQ(actions.calls.size(), 1U);
    EXPECT_EQ(actions.calls[0].first, RowAction::copy_path);
    EXPECT_EQ(actions.calls[0].second, "0123456789abcdef" + std::string(48, 'c'));
    // Outside the rows the menu is about the current row.
    QMenu* current = table.open_row_menu(QPoint(5, table.tree()->viewport()->height() - 2));
    ASSERT_NE(current, nullptr);
    current->actions()[0]->trigger();
    current->close();
    EXPECT_EQ(actions.calls.back().first, RowAction::copy_sha256);
    EXPECT_EQ(actions.calls.back().second, "0123456789abcdef" + std::string(48, 'c'));
}

TEST(TableLayout, OrderWidthsHiddenColumnsAndSortCarryOverToANewTable) {
    core::TableLayout kept;
    {
        ShownTable shown(FILE_COLUMNS);
        SortableTable& table = *shown.table;
        table.set_rows(file_rows());
        table.ensure_initial_optimization();
        QSignalSpy changes(&table, &SortableTable::layout_changed);
        QHeaderView* header = table.tree()->horizontalHeader();
        header->moveSection(header->visualIndex(table.model()->column_of("file")), 1);
        table.set_column_visible("sha256", false);  // fits the widths anew
        header->resizeSection(table.model()->column_of("findings"), 333);
        table.sort_by("warnings");
        table.sort_by("warnings");
        EXPECT_GE(changes.count(), 4);
        kept = table.layout();
    }
    EXPECT_EQ(kept.order.front(), "number");
    EXPECT_EQ(kept.order[1], "file");
    EXPECT_EQ(kept.hidden, (std::vector<std::string>{"sha256"}));
    EXPECT_EQ(kept.widths.at("findings"), 333);
    EXPECT_EQ(kept.sort_column, "warnings");
    EXPECT_TRUE(kept.sort_descending);
    kept.order.insert(kept.order.begin() + 2, "no_longer_a_column");
    kept.widths["no_longer_a_column"] = 90;

    ShownTable again(FILE_COLUMNS);
    SortableTable& table = *again.table;
    table.apply_layout(kept);
    table.set_rows(file_rows());
    table.ensure_initial_optimization();  // the kept widths stay: they count as optimised
    const QHeaderView* header = table.tree()->horizontalHeader();
    EXPECT_EQ(header->logicalIndex(1), table.model()->column_of("file"));
    EXPECT_EQ(header->logicalIndex(2), table.model()->column_of("status"));
    EXPECT_FALSE(table.column_visible("sha256"));
    EXPECT_EQ(header->sectionSize(table.model()->column_of("findings")), 333);
    EXPECT_EQ(table.sort_column(), "warnings");
    EXPECT_TRUE(table.sort_reverse());
    EXPECT_EQ(column_values(table, "warnings"), (std::vector<std::string>{"6", "2", "0", "0"}));
    EXPECT_EQ(table.layout().order, (std::vector<std::string>{"number", "file", "status", "path", "warnings",
                                                              "findings", "sha256"}));
}

TEST(TableLayout, ColumnWidthsFollowTheTableWidthAndComeBackWhenItGrowsAgain) {
    ShownTable shown(FILE_COLUMNS, {}, 1200);
    SortableTable& table = *shown.table;
    table.set_rows(file_rows());
    table.ensure_initial_optimization();
    QHeaderView* header = table.tree()->horizontalHeader();
    const auto widths = [&] {
        std::vector<int> sizes;
        for (int column = 0; column < header->count(); ++column) {
            sizes.push_back(header->sectionSize(column));
        }
        return sizes;
    };
    const auto resize_to = [&](int width) {
        table.resize(width, 400);
        QApplication::processEvents();
    };
    const std::vector<int> wide = widths();
    const auto file = static_cast<std::size_t>(table.model()->column_of("file"));
    const auto findings = static_cast<std::size_t>(table.model()->column_of("findings"));

    // Fitted widths are fitted anew: what "Breite optimieren" gives at the new width.
    resize_to(800);
    const std::vector<int> narrow = widths();
    EXPECT_LT(narrow[findings], wide[findings]);
    table.optimize_widths();
    EXPECT_EQ(widths(), narrow);
    resize_to(1200);
    EXPECT_EQ(widths(), wide);

    // Widths the user set keep their proportions, and come back whole when the table grows again.
    header->resizeSection(static_cast<int>(file), 300);
    const std::vector<int> own = widths();
    resize_to(600);
    const std::vector<int> smaller = widths();
    EXPECT_LT(smaller[file], own[file]);
    EXPECT_NEAR(static_cast<double>(smaller[file]) / smaller[findings],
                static_cast<double>(own[file]) / own[findings], 0.05);
    resize_to(1200);
    const std::vector<int> back = widths();
    for (std::size_t column = 0; column < back.size(); ++column) {
        EXPECT_NEAR(back[column], own[column], 1) << column;
    }
}

}  // namespace
}  // namespace mcd::gui
