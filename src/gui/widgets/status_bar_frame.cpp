#include "gui/widgets/status_bar_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace mcd::gui {

StatusBarFrame::StatusBarFrame(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("statusBar"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    lines_ = new QVBoxLayout(this);
    lines_->setContentsMargins(8, 4, 8, 4);
    lines_->setSpacing(2);
    row_ = new QHBoxLayout;
    row_->setSpacing(0);
    lines_->addLayout(row_);
    activity_ = new QLabel(QStringLiteral("Bereit"), this);
    activity_->setObjectName(QStringLiteral("statusText"));
    activity_->setTextFormat(Qt::PlainText);
    activity_->setWordWrap(true);
    row_->addWidget(activity_, 1);
}

void StatusBarFrame::set_activity_text(const QString& text) {
    activity_->setText(text);
    place_activity();
}

void StatusBarFrame::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    place_activity();
}

void StatusBarFrame::place_activity() {
    // What the row leaves free is shared by the activity text and the wrapping items beside it (stretch
    // 1 each), so the text fits when its one line is no wider than its share.
    const QMargins margins = lines_->contentsMargins();
    int fixed = 0;
    int sharing = 0;
    for (int index = 0; index < row_->count(); ++index) {
        QLayoutItem* item = row_->itemAt(index);
        if (item->widget() == activity_) {
            continue;
        }
        if (row_->stretch(index) > 0) {
            ++sharing;
            fixed += item->minimumSize().width();
        } else {
            fixed += item->sizeHint().width();
        }
    }
    const int free = width() - margins.left() - margins.right() - 2 * frameWidth() - fixed;
    const int share = free / (sharing + 1);
    const int needed =
        activity_->fontMetrics().horizontalAdvance(activity_->text()) + 2 * activity_->margin() + 4;
    const bool own_line = needed > share;
    if (own_line == own_line_) {
        return;
    }
    own_line_ = own_line;
    if (own_line) {
        row_->removeWidget(activity_);
        lines_->insertWidget(0, activity_);
    } else {
        lines_->removeWidget(activity_);
        row_->insertWidget(0, activity_, 1);
    }
}

}  // namespace mcd::gui
