#pragma once

#include <filesystem>

namespace mcd::gui {
class MainWindow;
}

namespace mcd::gui::testing {

// The folder and website views with a few hundred real rows, and the upload review, run history and
// backup dialogs over the window.
void render_scan_shots(MainWindow& window, const std::filesystem::path& out);

}  // namespace mcd::gui::testing
