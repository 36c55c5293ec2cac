// The folder and website views in the real window: the form above, the results table in all the height
// that is left, the matrix below it in a splitter whose position survives a restart; only the form
// scrolls, and the wheel scrolls what lies under the pointer.

#include <QtTest/qtestspontaneevent.h>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/views/folder_view.h"
#include "gui/views/website_view.h"
#include "gui/widgets/detection_matrix.h"
#include "gui/widgets/scan_page.h"
#include "gui/widgets/scrollable_view.h"
#include "gui/widgets/sortable_table.h"
#include "window/filled_window.h"
#include "window/window_fixture.h"

namespace mcd::gui::testing {
namespace {

struct ScanParts {
    ScanPage* page;
    SortableTable* table;
};

ScanParts parts_of(MainWindow& window, const std::string& key) {
    if (key == "folder") {
        auto* view = dynamic_cast<FolderView*>(window.view(key));
        return {view->page(), view->table()};
    }
    auto* view = dynamic_cast<WebsiteView*>(window.view(key));
    return {view->page(), view->table()};
}

// Rows of the table that are shown whole.
int whole_rows(const SortableTable* table) {
    const QTableView* tree = table->tree();
    const int row_height = tree->verticalHeader()->defaultSectionSize();
    return tree->viewport()->height() / row_height;
}

// A wheel turn over the widget as the window system delivers it: what the widget leaves goes on to its
// parents.
void wheel(QWidget* target, int delta) {
    const QPoint at = target->rect().center();
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(target, &event);  // sendEvent would make it a program's own event
}

TEST_F(WindowTest, ScanViewsGiveTheTableTheHeightAndScrollOnlyTheForm) {
    MainWindow& window = open_window();
    fill_state(window);
    for (const QSize size : {QSize(1080, 720), QSize(1600, 1000)}) {
        window.resize(size);
        for (const std::string key : {"folder", "website"}) {
            window.switch_view(key);
            settle_layout();
            const std::string where = key + " " + std::to_string(size.height());
            const ScanParts parts = parts_of(window, key);
            // The page never scrolls; the results end at the bottom of the view.
            EXPECT_EQ(window.scroll()->verticalScrollBar()->maximum(), 0) << where;
            EXPECT_EQ(window.scroll()->horizontalScrollBar()->maximum(), 0) << where;
            const QRect results = parts.page->splitter()->geometry();
            EXPECT_EQ(results.bottom(), parts.page->height() - 1) << where;
            EXPECT_GE(results.height(), ScanPage::RESULTS_MIN_HEIGHT) << where;
            EXPECT_GE(results.height(), parts.page->height() / 2 - ScanPage::SPACING) << where;
            // The table takes what the matrix leaves; a few rows even on the smallest window.
            EXPECT_GE(whole_rows(parts.table), size.height() == 720 ? 2 : 4)
                << where << " viewport " << parts.table->tree()->viewport()->height() << " table "
                << parts.table->height() << " results " << results.height() << " matrix "
                << parts.page->splitter()->sizes()[1] << " page " << parts.page->height();
            QWidget* matrix = parts.page->splitter()->widget(1);
            EXPECT_EQ(matrix->geometry().bottom(), results.height() - 1) << where;
            // The form never scrolls sideways; on the smallest window it scrolls up and down.
            QScrollArea* form = parts.page->form_area();
            EXPECT_EQ(form->horizontalScrollBar()->maximum(), 0) << where;
            if (size.height() == 720) {
                EXPECT_GT(form->verticalScrollBar()->maximum(), 0) << where;
                EXPECT_GE(form->height(), ScanPage::FORM_MIN_HEIGHT) << where;
            }
        }
    }
}

TEST_F(WindowTest, TheWheelScrollsTheFormTheTableOrTheListUnderThePointer) {
    MainWindow& window = open_window();
    fill_state(window);
    window.resize(1080, 720);
    window.switch_view("folder");
    settle_layout();
    auto* view = dynamic_cast<FolderView*>(window.view("folder"));
    QScrollBar* form = view->page()->form_area()->verticalScrollBar();
    QScrollBar* table = view->table()->v_scroll();
    ASSERT_GT(form->maximum(), 0);
    ASSERT_GT(table->maximum(), 0);

    // Over a label of the form: the form moves, nothing else.
    wheel(view->title_label(), -120);

    EXPECT_GT(form->value(), 0);
    EXPECT_EQ(table->value(), 0);
    EXPECT_EQ(window.scroll()->verticalScrollBar()->value(), 0);

    // Over the table: the table moves, the form stays.
    const int form_at = form->value();
    wheel(view->table()->tree()->viewport(), -120);
    EXPECT_GT(table->value(), 0);
    EXPECT_EQ(form->value(), form_at);

    // Over the remembered folders without focus: the list keeps its entry and the form scrolls on.
    QComboBox* recent = view->recent_list();
    recent->addItems({QStringLiteral("/home/autor/a"), QStringLiteral("/home/autor/b")});
    recent->setCurrentIndex(0);
    form->setValue(0);
    wheel(recent, -120);
    EXPECT_EQ(recent->currentIndex(), 0);
    EXPECT_GT(form->value(), 0);
    // With the focus the list takes the wheel, as every list does.
    recent->setFocus();
    wheel(recent, -120);
    EXPECT_EQ(recent->currentIndex(), 1);
}

TEST_F(WindowTest, TheMatrixSplitIsKeptAcrossARestart) {
    MainWindow* window = &open_window();
    fill_state(*window);
    window->resize(1080, 720);
    window->switch_view("folder");
    settle_layout();
    QSplitter* splitter = dynamic_cast<FolderView*>(window->view("folder"))->page()->splitter();
    const int before = splitter->sizes()[1];
    // The user drags the handle 60 px up.
    QWidget* handle = splitter->handle(1);
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip - QPoint(0, 30));
    QTest::mouseMove(handle, grip - QPoint(0, 60));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(0, 60));
    const int moved = splitter->sizes()[1];
    ASSERT_GT(moved, before + 40);
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved_settings().matrix_heights.count("folder") == 1; }, 3000));
    EXPECT_EQ(saved_settings().matrix_heights.at("folder"), moved);

    owned_window.reset();
    window = &open_window();
    window->resize(1080, 720);
    window->switch_view("folder");
    settle_layout();
    EXPECT_EQ(dynamic_cast<FolderView*>(window->view("folder"))->page()->splitter()->sizes()[1], moved);
    // The website view has its own split, still the default.
    EXPECT_EQ(saved_settings().matrix_heights.count("website"), 0U);
}

}  // namespace
}  // namespace mcd::gui::testing
