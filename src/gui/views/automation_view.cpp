#include "gui/views/automation_view.h"

namespace mcd::gui {

AutomationView::AutomationView(QWidget* parent, ViewController& controller)
    : PlaceholderView(parent, controller, QStringLiteral("Automatiklauf")) {
    setObjectName(QStringLiteral("automationView"));
}

}  // namespace mcd::gui
