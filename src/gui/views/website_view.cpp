#include "gui/views/website_view.h"

namespace mcd::gui {

WebsiteView::WebsiteView(QWidget* parent, ViewController& controller)
    : PlaceholderView(parent, controller, QStringLiteral("Webseiten-Scan")) {
    setObjectName(QStringLiteral("websiteView"));
}

}  // namespace mcd::gui
