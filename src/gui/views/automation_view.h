#pragma once

#include "gui/views/placeholder_view.h"

namespace mcd::gui {

// The "automation" view; a placeholder until its content is built.
class AutomationView : public PlaceholderView {
    Q_OBJECT

  public:
    AutomationView(QWidget* parent, ViewController& controller);
};

}  // namespace mcd::gui
