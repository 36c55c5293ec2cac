#pragma once

#include <string>
#include <vector>

#include "gui/rows/row_map.h"

namespace mcd::gui {

// What the folder view's start button starts; also its title.
inline constexpr const char* FOLDER_RUN_KIND = "Ordnerlauf";
inline constexpr const char* WINDOWS_RUN_KIND = "Windows-Prüfung";

// What the folder view asks of the folder runs.
class FolderRunActions {
  public:
    virtual ~FolderRunActions() = default;
    virtual void choose_folder() = 0;
    virtual void select_recent_folder(const std::string& value) = 0;
    // The remembered folders that still existed when last checked.
    virtual std::vector<std::string> recent_folders() = 0;
    virtual void start_folder_run(bool upload_unknown) = 0;
    // Continues the unfinished run shown (AppState::unfinished_folder_run) with its own upload choice.
    virtual void resume_folder_run() = 0;
    virtual void show_folder_result(const RowMap& row) = 0;
    virtual void open_folder_run_data() = 0;
};

}  // namespace mcd::gui
