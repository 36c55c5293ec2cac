#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include "gui/rows/descriptions.h"
#include "gui/widgets/header_tip.h"
#include "gui/widgets/tip_window.h"
#include "gui/widgets/tool_tip.h"
#include "widgets/table_fixture.h"

namespace mcd::gui {
namespace {

using testing::ShownTable;

void move_to(QWidget* target, const QPoint& position) {
    QMouseEvent event(QEvent::MouseMove, position, target->mapToGlobal(position), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void send(QWidget* target, QEvent::Type type) {
    QEvent event(type);
    QApplication::sendEvent(target, &event);
}

void enter(QWidget* target) {
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(target, &event);
}

TEST(RowTip, ShowsFindingsAsPlainTextAndNothingForARunningRow) {
    ShownTable shown_table({{"file", "Datei", 200}, {"findings", "Befunde", 300}});
    SortableTable& table = *shown_table.table;
    table.set_rows(
        {{{"file", "<b>x</b>.exe"}, {"findings", "Bkav: <i>W32</i>"}, {"sha256_full", "1"}},
         {{"file", "b.exe"}, {"summary", "Lauf läuft"}, {"findings", "Avast: X"}, {"sha256_full", "2"}},
         {{"file", "c.exe"}, {"findings", "–"}, {"sha256_full", "3"}}});
    QWidget* viewport = table.tree()->viewport();
    move_to(viewport, testing::row_point(table, 0));
    ASSERT_NE(table.row_tip(), nullptr);
    EXPECT_EQ(table.row_tip()->text(), "Bkav: <i>W32</i>");
    EXPECT_EQ(table.row_tip()->textFormat(), Qt::PlainText);
    const QPoint expected = viewport->mapToGlobal(testing::row_point(table, 0)) + QPoint(12, 18);
    EXPECT_EQ(table.row_tip()->pos(), expected);
    TipWindow* open = table.row_tip();
    move_to(viewport, testing::row_point(table, 0) + QPoint(3, 0));
    EXPECT_EQ(table.row_tip(), open);  // the same row keeps its tip

    move_to(viewport, testing::row_point(table, 1));
    EXPECT_EQ(table.row_tip(), nullptr);
    move_to(viewport, testing::row_point(table, 2));
    EXPECT_EQ(table.row_tip(), nullptr);

    move_to(viewport, testing::row_point(table, 0));
    ASSERT_NE(table.row_tip(), nullptr);
    send(viewport, QEvent::Leave);
    EXPECT_EQ(table.row_tip(), nullptr);
}

TEST(HeaderTip, DescriptionAndSortHintOverADescribedHeadingOnly) {
    TableOptions options;
    options.descriptions = {{"file", "Name der <Datei>."}};
    ShownTable shown_table({{"file", "Datei", 200}, {"paths", "Pfade", 100}}, std::move(options));
    SortableTable& table = *shown_table.table;
    QHeaderView* header = table.tree()->horizontalHeader();
    const auto over = [&](int column) {
        return QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2);
    };
    move_to(header->viewport(), over(1));
    ASSERT_NE(table.header_tip()->window(), nullptr);
    EXPECT_EQ(table.header_tip()->window()->text(), "Name der <Datei>.\nKlick sortiert die Spalte.");
    EXPECT_EQ(table.header_tip()->window()->textFormat(), Qt::PlainText);
    EXPECT_EQ(table.header_tip()->window()->pos(), header->viewport()->mapToGlobal(over(1)) + QPoint(8, 18));

    move_to(header->viewport(), over(0));  // "Nr." has no description
    EXPECT_EQ(table.header_tip()->window(), nullptr);
    EXPECT_EQ(table.header_tip()->current_key(), "number");
    move_to(header->viewport(), over(2));
    EXPECT_EQ(table.header_tip()->window(), nullptr);

    move_to(header->viewport(), over(1));
    ASSERT_NE(table.header_tip()->window(), nullptr);
    send(header->viewport(), QEvent::Leave);
    EXPECT_EQ(table.header_tip()->window(), nullptr);
    EXPECT_EQ(table.header_tip()->current_key(), "");
}

TEST(ToolTip, OpensAfterTheDelayBelowTheWidgetAndClosesOnLeaveOrPress) {
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Prüfen"), &window);
    button->move(30, 40);
    window.resize(300, 200);
    window.show();
    auto* tip = new ToolTip(button, QStringLiteral("Einzeldatei <wählen>"));

    enter(button);
    EXPECT_TRUE(tip->is_pending());
    EXPECT_EQ(tip->window(), nullptr);
    QTest::qWait(200);
    EXPECT_EQ(tip->window(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->window() != nullptr; }, 1000));
    EXPECT_EQ(tip->window()->text(), "Einzeldatei <wählen>");
    const QPoint origin = button->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(tip->window()->pos(), QPoint(origin.x() + 12, origin.y() + button->height() + 4));
    send(button, QEvent::Leave);
    EXPECT_EQ(tip->window(), nullptr);

    enter(button);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    EXPECT_FALSE(tip->is_pending());
    QTest::qWait(600);
    EXPECT_EQ(tip->window(), nullptr);

    tip->set_text({});
    tip->show();
    EXPECT_EQ(tip->window(), nullptr);
}

}  // namespace
}  // namespace mcd::gui
