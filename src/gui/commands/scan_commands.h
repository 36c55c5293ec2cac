#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gui/rows/row_map.h"

namespace mcd::gui {

class MainWindow;

// Folder, Windows and website runs, the run history and the backup candidates. Placeholders for now: the
// commands tell that they follow and change nothing; the start-up steps find nothing to restore.
class ScanCommands {
  public:
    explicit ScanCommands(MainWindow& window) : window_(window) {}

    // Start-up: the last folder of the settings, and the saved runs to show; returns the key of the view
    // that shows the newest restored run, or "".
    void load_last_folder();
    std::string restore_saved_reports();

    void choose_folder();
    void select_recent_folder(const std::string& value);
    std::vector<std::string> recent_folders();
    void start_folder_run(bool upload_unknown);
    void start_website_scan(bool upload_unknown, const std::optional<std::string>& base_url);
    void start_windows_scan();
    void show_folder_result(const RowMap& row);
    void show_website_result(const RowMap& row);
    void open_upload_review(const std::string& source, const std::string& website_url);
    void open_folder_run_data();
    void open_website_run_data();
    void open_backup_candidates();

  private:
    MainWindow& window_;
};

}  // namespace mcd::gui
