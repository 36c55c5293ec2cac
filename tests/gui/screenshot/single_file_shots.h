#pragma once

#include <filesystem>

#include "core/service/models.h"

namespace mcd::gui::testing {

// Renders the assistant, workbench, case and automation views with one file and `report` (as after an
// automatic run with upload), the case view with a selected detection, the mail details and the row
// details dialogs into PNG files in `out`. Needs the application object; uses a temporary data folder.
void render_single_file_shots(const std::filesystem::path& out, const core::FileReport& report);

}  // namespace mcd::gui::testing
