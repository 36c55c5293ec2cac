#pragma once

#include "gui/views/placeholder_view.h"

namespace mcd::gui {

// The "assistant" view; a placeholder until its content is built.
class AssistantView : public PlaceholderView {
    Q_OBJECT

  public:
    AssistantView(QWidget* parent, ViewController& controller);
};

}  // namespace mcd::gui
