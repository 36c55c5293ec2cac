#include "gui/views/assistant_view.h"

namespace mcd::gui {

AssistantView::AssistantView(QWidget* parent, ViewController& controller)
    : PlaceholderView(parent, controller, QStringLiteral("Assistent")) {
    setObjectName(QStringLiteral("assistantView"));
}

}  // namespace mcd::gui
