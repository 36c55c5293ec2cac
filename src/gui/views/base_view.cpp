#include "gui/views/base_view.h"

namespace mcd::gui {

BaseView::BaseView(QWidget* parent, ViewController& controller) : QFrame(parent), controller_(controller) {}

}  // namespace mcd::gui
