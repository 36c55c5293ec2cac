#pragma once

#include <QFrame>

namespace mcd::gui {

struct AppState;
class SortableTable;

// The common base of the window's six views. A view holds no data of its own: refresh rebuilds every
// widget from the state, and its buttons call the narrow action interfaces each view is built with.
class BaseView : public QFrame {
    Q_OBJECT

  public:
    explicit BaseView(QWidget* parent);

    virtual void refresh(const AppState& state) = 0;
    // The view's result table; null for a view without one.
    virtual SortableTable* table() const { return nullptr; }
};

}  // namespace mcd::gui
