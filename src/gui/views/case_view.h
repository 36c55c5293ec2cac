#pragma once

#include "gui/views/placeholder_view.h"

namespace mcd::gui {

// The "case" view; a placeholder until its content is built.
class CaseView : public PlaceholderView {
    Q_OBJECT

  public:
    CaseView(QWidget* parent, ViewController& controller);
};

}  // namespace mcd::gui
