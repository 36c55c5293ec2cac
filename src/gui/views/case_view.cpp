#include "gui/views/case_view.h"

namespace mcd::gui {

CaseView::CaseView(QWidget* parent, ViewController& controller)
    : PlaceholderView(parent, controller, QStringLiteral("Fallakte")) {
    setObjectName(QStringLiteral("caseView"));
}

}  // namespace mcd::gui
