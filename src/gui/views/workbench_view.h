#pragma once

#include "gui/views/placeholder_view.h"

namespace mcd::gui {

// The "workbench" view; a placeholder until its content is built.
class WorkbenchView : public PlaceholderView {
    Q_OBJECT

  public:
    WorkbenchView(QWidget* parent, ViewController& controller);
};

}  // namespace mcd::gui
