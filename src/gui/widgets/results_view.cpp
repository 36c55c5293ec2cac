#include "gui/widgets/results_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace mcd::gui {

namespace {
constexpr int WHEEL_NOTCH = 120;
}

ResultsView::ResultsView(QWidget* parent) : QTableView(parent) {
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    setShowGrid(false);
    setAlternatingRowColors(false);
    setMouseTracking(true);
    verticalHeader()->hide();
}

QSize ResultsView::sizeHint() const {
    const QSize base = QTableView::sizeHint();
    const int rows_height = visible_rows_ * verticalHeader()->defaultSectionSize();
    const int header = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->sizeHint().height();
    return {base.width(),
            header + rows_height + 2 * frameWidth() + horizontalScrollBar()->sizeHint().height()};
}

void ResultsView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if ((delta > 0 && wheel_rest_ < 0) || (delta < 0 && wheel_rest_ > 0)) {
        wheel_rest_ = 0;  // a turn of direction starts afresh
    }
    wheel_rest_ += delta;
    const int notches = wheel_rest_ / WHEEL_NOTCH;  // towards zero
    wheel_rest_ -= notches * WHEEL_NOTCH;
    if (notches != 0) {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->value() - notches * bar->singleStep());
    }
    event->accept();
}

void ResultsView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        emit activation_requested(currentIndex());
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        emit copy_requested();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

}  // namespace mcd::gui
