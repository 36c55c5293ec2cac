#pragma once

#include <optional>

#include "gui/rows/row_map.h"

namespace mcd::gui {

class MainWindow;

// The single-file commands (choose, check, automatic run, upload modes) and the vendor report commands.
// Placeholders for now: each tells that it follows and changes nothing.
class FileCommands {
  public:
    explicit FileCommands(MainWindow& window) : window_(window) {}

    void choose_file();
    void check_report();
    void start_automatic(std::optional<bool> allow_upload, bool trusted_mode);
    // Returns the mode in force afterwards.
    bool set_full_auto_upload(bool enabled);
    // The two check entries of "Extras"; the check mark follows the mode in force afterwards.
    void toggle_full_auto_from_menu(bool checked);
    void toggle_windows_upload_from_menu(bool checked);

    void prepare_reports();
    void open_report();
    void open_vendor_form(const std::optional<RowMap>& row);
    void copy_vendor_text(const std::optional<RowMap>& row);
    void create_vendor_email_draft(const std::optional<RowMap>& row);
    void show_row_details(const RowMap& row);

  private:
    MainWindow& window_;
};

}  // namespace mcd::gui
