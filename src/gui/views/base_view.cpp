#include "gui/views/base_view.h"

namespace mcd::gui {

BaseView::BaseView(QWidget* parent) : QFrame(parent) {}

}  // namespace mcd::gui
