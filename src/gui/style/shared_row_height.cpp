#include "gui/style/shared_row_height.h"

#include <QCoreApplication>

namespace mcd::gui {

SharedRowHeight::SharedRowHeight(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("mcdSharedRowHeight"));
}

SharedRowHeight& SharedRowHeight::instance() {
    QCoreApplication* app = QCoreApplication::instance();
    auto* found =
        app->findChild<SharedRowHeight*>(QStringLiteral("mcdSharedRowHeight"), Qt::FindDirectChildrenOnly);
    return found != nullptr ? *found : *new SharedRowHeight(app);
}

void SharedRowHeight::set_height(int height) {
    if (height == height_) {
        return;
    }
    height_ = height;
    emit changed(height);
}

}  // namespace mcd::gui
