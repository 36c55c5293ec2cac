#pragma once

#include <string>

namespace mcd::core {
struct AppSettings;
class SettingsStore;
}  // namespace mcd::core

namespace mcd::gui {

class ScanPage;

// Keeps where the user put the split between a scan view's results and its detection matrix, across
// starts: the height kept in `settings` under `view_key` is put back now, and a move is saved to `store`
// once the splitter has rested for a moment (not on every pixel of a drag). A failed save is logged; the
// split stays as the user left it.
void keep_matrix_height(ScanPage& page, core::AppSettings& settings, const core::SettingsStore& store,
                        const std::string& view_key);

}  // namespace mcd::gui
