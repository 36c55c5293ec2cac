#include "gui/widgets/header_tip.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>

#include "gui/text.h"
#include "gui/widgets/roles.h"
#include "gui/widgets/tip_window.h"

namespace mcd::gui {

namespace {
constexpr int WRAP_WIDTH = 420;
}

HeaderTip::HeaderTip(QHeaderView* header, DescriptionMap descriptions)
    : QObject(header),
      header_(header),
      viewport_(header->viewport()),
      descriptions_(std::move(descriptions)) {
    header->setMouseTracking(true);
    header->viewport()->setMouseTracking(true);
    header->viewport()->installEventFilter(this);
}

HeaderTip::~HeaderTip() {
    hide();
}

void HeaderTip::hide() {
    has_key_ = false;
    key_.clear();
    close_window();
}

void HeaderTip::close_window() {
    if (window_ != nullptr) {
        window_->close();
        window_ = nullptr;
    }
}

void HeaderTip::update_for(const QPoint& position) {
    const int section = header_->logicalIndexAt(position);
    if (section < 0 || header_->model() == nullptr) {
        hide();
        return;
    }
    const QString key =
        header_->model()->headerData(section, header_->orientation(), ColumnKeyRole).toString();
    if (has_key_ && key == key_) {
        return;
    }
    hide();
    has_key_ = true;
    key_ = key;
    const auto found = descriptions_.find(to_utf8(key));
    if (found == descriptions_.end() || found->second.empty()) {
        return;
    }
    const QString text = qs(found->second) + QStringLiteral("\nKlick sortiert die Spalte.");
    const QPoint pointer = viewport_->mapToGlobal(position);
    window_ = TipWindow::open(text, WRAP_WIDTH, pointer + QPoint(8, 18), pointer.y() - 4, header_);
}

bool HeaderTip::eventFilter(QObject* watched, QEvent* event) {
    // Compared by the pointer kept at construction: events also come while the header is taken down.
    if (watched == viewport_) {
        if (event->type() == QEvent::MouseMove) {
            update_for(static_cast<QMouseEvent*>(event)->position().toPoint());
        } else if (event->type() == QEvent::MouseButtonPress ||
                   event->type() == QEvent::MouseButtonDblClick) {
            // A click sorts: the tip goes and stays away while the pointer rests on that heading.
            close_window();
        } else if (event->type() == QEvent::Leave || event->type() == QEvent::Hide) {
            hide();
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace mcd::gui
