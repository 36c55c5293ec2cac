#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gui/commands/background_reads.h"
#include "gui/rows/row_map.h"

namespace mcd::core {
class VirusTotalClient;
struct FolderRunRow;
struct FolderRunResult;
}  // namespace mcd::core

namespace mcd::gui {

class FolderView;
class MainWindow;
class WebsiteView;

inline constexpr const char* SCOPE_ALL_PROGRAMS = "alle Programme";
inline constexpr const char* SCOPE_APPLICATIONS = "Anwendungsprogramme";

// Folder, Windows and website runs, their results, the upload review, the run history and the backup
// candidates, the remembered folders and the restore of the newest saved results at start-up.
class ScanCommands {
  public:
    explicit ScanCommands(MainWindow& window);
    ~ScanCommands();
    ScanCommands(const ScanCommands&) = delete;
    ScanCommands& operator=(const ScanCommands&) = delete;

    // Start-up: the last folder of the settings, and the saved runs to show; returns the key of the view
    // that shows the newest restored run, or "". The records themselves are loaded on the worker.
    void load_last_folder();
    std::string restore_saved_reports();

    void choose_folder();
    void select_recent_folder(const std::string& value);
    // The remembered folders that still existed when last checked; the check runs off the window's
    // thread whenever the remembered list changed, and when the drop-down list opens.
    std::vector<std::string> recent_folders();
    void check_recent_folders();
    void start_folder_run(bool upload_unknown);
    void start_website_scan(bool upload_unknown, const std::optional<std::string>& base_url);
    void start_windows_scan();
    void show_folder_result(const RowMap& row);
    void show_website_result(const RowMap& row);
    void open_upload_review(const std::string& source, const std::string& website_url);
    void open_folder_run_data();
    void open_website_run_data();
    void open_backup_candidates();

    // A folder dropped onto the window, taken like a chosen one.
    void take_folder(const std::filesystem::path& folder);
    // The pump ended a run (success or failure): run controls free again; a run that failed keeps a
    // summary that says it was interrupted.
    void run_ended();
    void set_folder_run_controls(bool running, const std::optional<std::string>& run_kind = std::nullopt);
    void set_website_run_controls(bool running);

    // `{data folder}/windows-runs`, and the scope whose state folder `folder` is (absent for other folders).
    static std::filesystem::path windows_runs_dir();
    static std::optional<std::string> windows_scope_of(const std::filesystem::path& folder);

  private:
    void set_selected_folder(const std::filesystem::path& folder);
    std::optional<std::filesystem::path> require_folder();
    core::VirusTotalClient* require_client();
    // Steps of a folder run: the Windows-scope refusal, the collective upload confirmation, the result.
    bool folder_run_allowed(const std::filesystem::path& folder);
    bool folder_upload_confirmed(const std::filesystem::path& folder);
    void folder_run_done(core::FolderRunResult result);
    // Steps of the restore at start-up: the newest folder and website runs from their headers (each
    // returns its file's modification time in seconds, none without a run or a readable time), then the
    // records on the worker.
    std::optional<double> restore_folder_header(std::optional<std::filesystem::path>& run_path);
    std::optional<double> restore_website_header(std::optional<std::filesystem::path>& run_path);
    void load_restored_records(const std::optional<std::filesystem::path>& folder_path,
                               const std::optional<std::filesystem::path>& website_path,
                               const std::string& latest_view);
    // The Windows run of one scope, from its resume question on.
    void start_windows_scope(const std::string& scope);
    void show_run_details_of(const std::vector<core::FolderRunRow>& runs, const RowMap& row);
    void set_folder_run_controls_menu(bool running);
    FolderView* folder_view() const;
    WebsiteView* website_view() const;

    MainWindow& window_;
    BackgroundReads reads_;
    std::vector<std::string> recent_checked_;
    std::vector<std::string> recent_checked_from_;  // the remembered list the check was made for
    bool recent_check_running_ = false;
    bool restore_pending_ = false;
};

}  // namespace mcd::gui
