#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "core/single_file/automatic_runner.h"
#include "gui/actions/file_actions.h"

namespace mcd::core {
class VirusTotalClient;
struct AutomaticRunResult;
}  // namespace mcd::core

namespace mcd::gui {

class CommandContext;

// Texts of the single-file commands that tests and the views compare against.
inline constexpr const char* UNKNOWN_FILE_ACTIVITY =
    "Datei ist VirusTotal noch nicht bekannt; kein Upload erfolgt.";
inline constexpr const char* UPLOAD_QUESTION_TITLE = "Upload-Bestätigung";
inline constexpr const char* UNKNOWN_FILE_TITLE = "Datei noch unbekannt";
inline constexpr const char* FULL_AUTO_TITLE = "Vollautomatik aktivieren";
inline constexpr const char* WINDOWS_UPLOAD_TITLE = "Windows-Uploads aktivieren";
inline constexpr const char* SETTING_NOT_SAVED_TITLE = "Einstellung nicht gespeichert";

// The single-file commands: choosing a file, the report check, the automatic run and the two upload
// permissions (kept in the settings). The vendor report commands are ReportCommands.
class FileCommands : public FileActions {
  public:
    explicit FileCommands(CommandContext& context) : context_(context) {}

    // Returns the chosen path, or nothing when the user cancelled the dialog.
    std::optional<std::filesystem::path> choose_file(const std::optional<std::string>& action_label);
    // Takes a file as if it had been chosen (a file dropped onto the window): forgets the old file's data
    // and checks the new file's report.
    void take_file(const std::filesystem::path& path);
    void check_report();
    // The two check entries of "Extras"; the check mark follows the mode in force afterwards.
    void toggle_full_auto_from_menu(bool checked);
    void toggle_windows_upload_from_menu(bool checked);

    // FileActions.
    void choose_file() override { choose_file(std::nullopt); }
    void start_automatic(std::optional<bool> allow_upload, bool trusted_mode) override;
    bool full_auto_upload_enabled() const override;
    bool set_full_auto_upload(bool enabled) override;

  private:
    std::optional<std::filesystem::path> require_file(const std::string& action);
    void apply_automatic(core::AutomaticRunResult result);
    // Saves the settings; on failure tells the user (with `prefix` before the reason) and returns false.
    bool save_settings(const std::string& prefix);
    // The answer a check or a run just got, for the next automatic run if it comes within a minute.
    void remember_lookup(const std::string& sha256, bool known);
    std::optional<core::RecentLookup> take_recent_lookup();

    CommandContext& context_;
    std::optional<core::RecentLookup> recent_lookup_;
    std::chrono::steady_clock::time_point recent_lookup_at_{};
    // The user said yes to uploading the unknown file: the run that follows asks no second time.
    bool upload_confirmed_ = false;
};

}  // namespace mcd::gui
