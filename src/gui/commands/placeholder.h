#pragma once

#include <string>

namespace mcd::gui {

class Dialogs;

// What an entry whose command is not built yet tells the user; it changes nothing.
inline constexpr const char* COMING_SOON_TEXT = "Diese Funktion folgt in Kürze.";
void tell_coming_soon(Dialogs& dialogs, const std::string& title);

}  // namespace mcd::gui
