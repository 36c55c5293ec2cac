#include "gui/widgets/scrollable_view.h"

#include <QScrollBar>

namespace mcd::gui {

ScrollableView::ScrollableView(QWidget* parent) : QScrollArea(parent), content_(new QWidget) {
    setObjectName(QStringLiteral("scrollableView"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setObjectName(QStringLiteral("scrollableViewport"));
    viewport()->setStyleSheet(QStringLiteral("QWidget#scrollableViewport { background: #f4f6f9; }"));
    content_->setObjectName(QStringLiteral("scrollableContent"));
    content_->setContentsMargins(8, 8, 8, 8);
    content_->setStyleSheet(QStringLiteral("QWidget#scrollableContent { background: #f4f6f9; }"));
    setWidget(content_);
    // One wheel notch moves the page by one line of text.
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
}

void ScrollableView::scroll_to_origin() {
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

}  // namespace mcd::gui
