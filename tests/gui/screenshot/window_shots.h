#pragma once

#include <filesystem>

namespace mcd::gui::testing {

// Renders the main window with each of its views, a running job, an open menu and the dialogs of "Extras"
// and "Hilfe" into PNG files in `out`. Needs the application object; uses a temporary data folder.
void render_window_shots(const std::filesystem::path& out);

}  // namespace mcd::gui::testing
