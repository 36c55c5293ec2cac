#pragma once

#include <string>

namespace mcd::gui {

// Opens the main window and returns when it was closed. Throws when the window cannot start.
int run_gui();

// Tells the user that the program could not start: a message box where a display exists, standard error
// otherwise.
void show_start_failure(const std::string& text);

}  // namespace mcd::gui
