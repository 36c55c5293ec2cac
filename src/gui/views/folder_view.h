#pragma once

#include "gui/views/placeholder_view.h"

namespace mcd::gui {

// The "folder" view; a placeholder until its content is built.
class FolderView : public PlaceholderView {
    Q_OBJECT

  public:
    FolderView(QWidget* parent, ViewController& controller);
};

}  // namespace mcd::gui
