#include "gui/views/folder_view.h"

namespace mcd::gui {

FolderView::FolderView(QWidget* parent, ViewController& controller)
    : PlaceholderView(parent, controller, QStringLiteral("Scannen – Ordner")) {
    setObjectName(QStringLiteral("folderView"));
}

}  // namespace mcd::gui
