#include "gui/widgets/tool_tip.h"

#include <QCursor>
#include <QEvent>
#include <QWidget>

#include "gui/widgets/tip_window.h"

namespace mcd::gui {

namespace {
constexpr int WRAP_WIDTH = 420;
}

ToolTip::ToolTip(QWidget* widget, QString text, int delay_ms)
    : QObject(widget), widget_(widget), text_(std::move(text)) {
    timer_.setSingleShot(true);
    timer_.setInterval(delay_ms);
    connect(&timer_, &QTimer::timeout, this, &ToolTip::show);
    widget->installEventFilter(this);
}

ToolTip::~ToolTip() {
    hide();
}

void ToolTip::schedule() {
    hide();
    if (!pressed_) {
        timer_.start();
    }
}

void ToolTip::show() {
    timer_.stop();
    if (window_ != nullptr || text_.isEmpty()) {
        return;
    }
    const QPoint origin = widget_->mapToGlobal(QPoint(0, 0));
    window_ = TipWindow::open(text_, WRAP_WIDTH, QPoint(origin.x() + 12, origin.y() + widget_->height() + 4),
                              origin.y() - 4, widget_);
}

void ToolTip::hide() {
    timer_.stop();
    if (window_ != nullptr) {
        window_->close();  // deletes itself
        window_ = nullptr;
    }
}

bool ToolTip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_) {
        switch (event->type()) {
            case QEvent::Enter:
                schedule();
                break;
            case QEvent::Leave:
                // A dialog that a click opened takes the pointer away without it moving: only leaving the
                // widget for real ends the quiet after a press.
                if (!widget_->rect().contains(widget_->mapFromGlobal(QCursor::pos()))) {
                    pressed_ = false;
                }
                hide();
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
                pressed_ = true;
                hide();
                break;
            case QEvent::Hide:
            case QEvent::EnabledChange:
                hide();
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace mcd::gui
