#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "gui/rows/row_map.h"

namespace mcd::core {
class VirusTotalClient;
struct AutomaticRunResult;
}  // namespace mcd::core

namespace mcd::gui {

class MainWindow;
class ReportCommands;

// Texts of the single-file commands that tests and the views compare against.
inline constexpr const char* UNKNOWN_FILE_ACTIVITY =
    "Datei ist VirusTotal noch nicht bekannt; kein Upload erfolgt.";
inline constexpr const char* UPLOAD_QUESTION_TITLE = "Upload-Bestätigung";
inline constexpr const char* UNKNOWN_FILE_TITLE = "Datei noch unbekannt";
inline constexpr const char* FULL_AUTO_TITLE = "Vollautomatik aktivieren";
inline constexpr const char* WINDOWS_UPLOAD_TITLE = "Windows-Uploads aktivieren";
inline constexpr const char* SETTING_NOT_SAVED_TITLE = "Einstellung nicht gespeichert";

// The single-file commands: choosing a file, the report check, the automatic run and the two upload
// permissions. The vendor report commands live in ReportCommands; the window reaches them through here.
class FileCommands {
  public:
    explicit FileCommands(MainWindow& window);
    ~FileCommands();

    // Returns the chosen path, or nothing when the user cancelled the dialog.
    std::optional<std::filesystem::path> choose_file(const std::optional<std::string>& action_label = {});
    // Takes a file as if it had been chosen (a file dropped onto the window): forgets the old file's data
    // and checks the new file's report.
    void take_file(const std::filesystem::path& path);
    void check_report();
    // allow_upload absent: the saved mode decides (and is trusted).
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

    ReportCommands& reports() { return *reports_; }

  private:
    std::optional<std::filesystem::path> require_file(const std::string& action);
    core::VirusTotalClient* require_client();
    void apply_automatic(core::AutomaticRunResult result);
    // Saves the settings; on failure tells the user (with `prefix` before the reason) and returns false.
    bool save_settings(const std::string& prefix);

    MainWindow& window_;
    std::unique_ptr<ReportCommands> reports_;
};

}  // namespace mcd::gui
