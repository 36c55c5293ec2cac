#pragma once

#include "gui/views/placeholder_view.h"

namespace mcd::gui {

// The "website" view; a placeholder until its content is built.
class WebsiteView : public PlaceholderView {
    Q_OBJECT

  public:
    WebsiteView(QWidget* parent, ViewController& controller);
};

}  // namespace mcd::gui
