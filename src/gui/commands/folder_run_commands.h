#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/budget/request_forecast.h"
#include "gui/actions/folder_run_actions.h"
#include "gui/commands/background_reads.h"

namespace mcd::core {
struct FolderRunResult;
struct FolderRunRow;
}  // namespace mcd::core

namespace mcd::gui {

class CommandContext;

// Folder runs: choosing and remembering the folder, the run with its resume question and collective
// upload confirmation, its result, the run history and the backup candidates.
class FolderRunCommands : public FolderRunActions {
  public:
    explicit FolderRunCommands(CommandContext& context);

    // Start-up: the last folder of the settings, if it still exists, and the check of the remembered ones.
    void load_last_folder();
    // A folder dropped onto the window, taken like a chosen one.
    void take_folder(const std::filesystem::path& folder);
    // Runs the check of the remembered folders off the window's thread (again when the list changed
    // meanwhile); the folder view redraws with the answer.
    void check_recent_folders();
    void open_backup_candidates();
    // What a run with uploads of `folder` would send, once worked out after the folder was chosen.
    std::optional<core::RequestForecast> upload_forecast(const std::filesystem::path& folder) const;

    // FolderRunActions.
    void choose_folder() override;
    void select_recent_folder(const std::string& value) override;
    std::vector<std::string> recent_folders() override;
    void start_folder_run(bool upload_unknown) override;
    void resume_folder_run() override;
    void show_folder_result(const RowMap& row) override;
    void open_folder_run_data() override;

  private:
    void set_selected_folder(const std::filesystem::path& folder);
    // The folder's last saved run, read off the window's thread, shown in the folder view when it comes.
    void show_saved_run(const std::filesystem::path& folder);
    // The run; `resume_answer` given: the answer to the resume question, which is then not asked.
    void run_folder(bool upload_unknown, std::optional<bool> resume_answer);
    std::optional<std::filesystem::path> require_folder();
    // Steps of a folder run: the Windows-scope refusal, the collective upload confirmation, the result.
    bool folder_run_allowed(const std::filesystem::path& folder);
    bool folder_upload_confirmed(const std::filesystem::path& folder);
    // Works out, off the window's thread, what a run with uploads of the chosen folder would send, for
    // the upload confirmation. Nothing without a client (no key) or for a Windows scope.
    void plan_upload_forecast(const std::filesystem::path& folder);
    // `release_verdict`: the verdict line of the settings' release policy, empty without one;
    // `changes_line`: what changed since the previous run of the folder, empty for a first run.
    void folder_run_done(core::FolderRunResult result, const std::string& release_verdict,
                         const std::string& changes_line = {});
    void show_run_details_of(const std::vector<core::FolderRunRow>& runs, const RowMap& row);

    CommandContext& context_;
    // The forecast of the chosen folder's run with uploads, once worked out, and when.
    struct PlannedForecast {
        std::filesystem::path folder;
        core::RequestForecast forecast;
        std::string made_at;  // "%H:%M"
    };
    std::optional<PlannedForecast> upload_forecast_;
    unsigned plan_generation_ = 0;       // only the newest folder's plan is kept
    unsigned saved_run_generation_ = 0;  // only the newest folder's saved run is shown
    BackgroundReads reads_;
    std::vector<std::string> recent_checked_;
    std::vector<std::string> recent_checked_from_;  // the remembered list the check was made for
    bool recent_check_running_ = false;
};

}  // namespace mcd::gui
