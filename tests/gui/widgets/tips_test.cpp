#include <QCursor>
#include <QEnterEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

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

TEST(TipWindow, StaysWholeOnTheScreen) {
    const QRect screen(0, 0, 800, 600);
    const QSize size(300, 80);
    struct Case {
        QPoint below;
        int above_bottom;
        QPoint expected;
    };
    const Case cases[] = {
        {{100, 100}, 70, {100, 100}},   // room below and to the right: where asked
        {{650, 100}, 70, {500, 100}},   // the right edge: moved left until whole
        {{100, 560}, 530, {100, 450}},  // the bottom edge: above what it explains
        {{700, 590}, 560, {500, 480}},  // the corner: both
        {{-20, 100}, 70, {0, 100}},     // left of the screen: at its left edge
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TipWindow::placed(size, c.below, c.above_bottom, screen), c.expected) << c.below.x();
    }
    // Taller than the room above and below: it starts at the top.
    EXPECT_EQ(TipWindow::placed(QSize(300, 700), {100, 300}, 280, screen), QPoint(100, 0));
}

// A shown tip is inside the free area of its screen.
void expect_on_screen(const QWidget* tip) {
    ASSERT_NE(tip, nullptr);
    const QRect free = tip->screen()->availableGeometry();
    EXPECT_TRUE(free.contains(tip->frameGeometry()))
        << tip->x() << "," << tip->y() << " " << tip->width() << "×" << tip->height();
}

TEST(ToolTip, ABottomRightButtonShowsItsTipAboveItAndWholeOnTheScreen) {
    QWidget window(nullptr, Qt::FramelessWindowHint);
    auto* button = new QPushButton(QStringLiteral("Ganz unten rechts"), &window);
    window.resize(200, 40);
    button->setGeometry(0, 0, 200, 40);
    const QRect screen = window.screen()->availableGeometry();
    window.move(screen.right() + 1 - 200, screen.bottom() + 1 - 40);
    window.show();
    auto* tip = new ToolTip(button, QStringLiteral("Ein langer Hinweis, der rechts über den Bildschirmrand "
                                                   "hinausragen würde, wenn er nicht verschoben würde."));
    tip->show();
    expect_on_screen(tip->window());
    EXPECT_LE(tip->window()->geometry().bottom(), button->mapToGlobal(QPoint(0, 0)).y());
}

TEST(RowTip, ARowAtTheBottomOfTheScreenShowsItsTipOnTheScreen) {
    ShownTable shown_table({{"file", "Datei", 600}, {"findings", "Befunde", 280}});
    SortableTable& table = *shown_table.table;
    RowList rows;
    for (int i = 0; i < 30; ++i) {
        rows.push_back({{"file", "setup-" + std::to_string(i) + ".exe"},
                        {"findings", "Bkav: W32.AIDetectMalware; Cylance: Unsafe; Microsoft: Trojan"},
                        {"sha256_full", std::to_string(i)}});
    }
    table.set_rows(rows);
    const QRect screen = shown_table.window.screen()->availableGeometry();
    shown_table.window.move(screen.right() + 1 - 900, screen.bottom() + 1 - 400);
    QApplication::processEvents();
    QWidget* viewport = table.tree()->viewport();
    const QPoint low_right(viewport->width() - 10, viewport->height() - 5);
    move_to(viewport, low_right);
    expect_on_screen(table.row_tip());
}

TEST(ToolTip, NoTipAfterAPressUntilThePointerHasLeftTheButton) {
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Ordner wählen"), &window);
    button->setGeometry(30, 40, 160, 30);
    window.resize(300, 200);
    window.show();
    auto* tip = new ToolTip(button, QStringLiteral("Genau diesen Ordner wählen."), 50);
    QCursor::setPos(button->mapToGlobal(button->rect().center()));
    ASSERT_EQ(QCursor::pos(), button->mapToGlobal(button->rect().center()));

    enter(button);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->window() != nullptr; }, 1000));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(tip->window(), nullptr);
    // The click opened a dialog and it closed again: the pointer never left, so the button stays quiet.
    send(button, QEvent::Leave);
    enter(button);
    QTest::qWait(200);
    EXPECT_FALSE(tip->is_pending());
    EXPECT_EQ(tip->window(), nullptr);

    // Away and back: the tip comes again.
    QCursor::setPos(window.mapToGlobal(QPoint(280, 190)));
    send(button, QEvent::Leave);
    QCursor::setPos(button->mapToGlobal(button->rect().center()));
    enter(button);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->window() != nullptr; }, 1000));

    // A key press (Space on the focused button) counts like a click.
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(tip->window(), nullptr);
    send(button, QEvent::Leave);
    enter(button);
    QTest::qWait(200);
    EXPECT_EQ(tip->window(), nullptr);
}

TEST(HeaderTip, AClickOnAHeadingClosesItsTipUntilThePointerGoesToAnother) {
    TableOptions options;
    options.descriptions = {{"file", "Name der Datei."}, {"paths", "Anzahl der Pfade."}};
    ShownTable shown_table({{"file", "Datei", 200}, {"paths", "Pfade", 100}}, std::move(options));
    QHeaderView* header = shown_table.table->tree()->horizontalHeader();
    HeaderTip* tip = shown_table.table->header_tip();
    const auto over = [&](int column, int dx = 10) {
        return QPoint(header->sectionViewportPosition(column) + dx, header->height() / 2);
    };
    move_to(header->viewport(), over(1));
    ASSERT_NE(tip->window(), nullptr);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, over(1));
    EXPECT_EQ(tip->window(), nullptr);
    move_to(header->viewport(), over(1, 20));
    EXPECT_EQ(tip->window(), nullptr);
    move_to(header->viewport(), over(2));
    ASSERT_NE(tip->window(), nullptr);
    EXPECT_EQ(tip->window()->text(), "Anzahl der Pfade.\nKlick sortiert die Spalte.");
}

TEST(RowTip, BelongsToTheRowUnderThePointerThroughClicksScrollingAndEmptySpace) {
    ShownTable shown_table({{"file", "Datei", 200}, {"findings", "Befunde", 300}});
    SortableTable& table = *shown_table.table;
    RowList rows;
    for (int i = 0; i < 40; ++i) {
        const std::string number = std::to_string(i);
        rows.push_back({{"file", std::string("f").append(number).append(".exe")},
                        {"findings", std::string("Befund ").append(number)},
                        {"sha256_full", std::to_string(i)}});
    }
    table.set_rows(rows);
    QWidget* viewport = table.tree()->viewport();
    const QPoint first = testing::row_point(table, 0);
    move_to(viewport, first);
    ASSERT_NE(table.row_tip(), nullptr);
    EXPECT_EQ(table.row_tip()->text(), "Befund 0");

    // A click (the first of a double-click that opens the report) closes it; the same row stays quiet.
    QTest::mousePress(viewport, Qt::LeftButton, {}, first);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, first);
    EXPECT_EQ(table.row_tip(), nullptr);
    move_to(viewport, first + QPoint(5, 0));
    EXPECT_EQ(table.row_tip(), nullptr);
    const QPoint resting = testing::row_point(table, 1);
    move_to(viewport, resting);
    ASSERT_NE(table.row_tip(), nullptr);
    EXPECT_EQ(table.row_tip()->text(), "Befund 1");

    // The table scrolls three rows under the resting pointer: the tip is the new row's.
    table.v_scroll()->setValue(table.v_scroll()->value() + 3);
    ASSERT_EQ(table.tree()->indexAt(resting).row(), 4);
    ASSERT_NE(table.row_tip(), nullptr);
    EXPECT_EQ(table.row_tip()->text(), "Befund 4");

    // Below the last row there is no row, and no tip.
    table.set_rows({rows.front()});
    move_to(viewport, testing::row_point(table, 0));
    ASSERT_NE(table.row_tip(), nullptr);
    move_to(viewport, QPoint(20, viewport->height() - 5));
    EXPECT_EQ(table.row_tip(), nullptr);
}

}  // namespace
}  // namespace mcd::gui
