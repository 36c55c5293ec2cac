/*
 * Shows one fixed message under the caller's title and does nothing else.
 */
#include "gui/commands/placeholder.h"

#include "gui/dialogs/dialogs.h"

namespace mcd::gui {

void tell_coming_soon(Dialogs& dialogs, const std::string& title) {
    dialogs.information(title, COMING_SOON_TEXT);
}

}  // namespace mcd::gui
