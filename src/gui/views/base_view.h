#pragma once

#include <QFrame>

namespace mcd::gui {

struct AppState;
class SortableTable;
class ViewController;

// The common base of the window's six views. A view holds no data of its own: refresh rebuilds every
// widget from the state, and its buttons call the window through the controller.
class BaseView : public QFrame {
    Q_OBJECT

  public:
    BaseView(QWidget* parent, ViewController& controller);

    virtual void refresh(const AppState& state) = 0;
    // The view's result table; null for a view without one.
    virtual SortableTable* table() const { return nullptr; }

  protected:
    ViewController& controller() const { return controller_; }

  private:
    ViewController& controller_;
};

}  // namespace mcd::gui
