#pragma once

#include <QString>

#include "gui/views/base_view.h"

class QLabel;

namespace mcd::gui {

// A view whose content comes with a later step: its title and one line saying so. The six views derive
// from it until each gets its own layout.
class PlaceholderView : public BaseView {
    Q_OBJECT

  public:
    PlaceholderView(QWidget* parent, ViewController& controller, const QString& title);

    void refresh(const AppState& state) override;

    // How often refresh ran; the window redraws only the shown view.
    int refresh_count() const { return refresh_count_; }

  private:
    int refresh_count_ = 0;
};

}  // namespace mcd::gui
