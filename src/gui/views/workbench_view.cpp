#include "gui/views/workbench_view.h"

namespace mcd::gui {

WorkbenchView::WorkbenchView(QWidget* parent, ViewController& controller)
    : PlaceholderView(parent, controller, QStringLiteral("Prüfwerkbank")) {
    setObjectName(QStringLiteral("workbenchView"));
}

}  // namespace mcd::gui
