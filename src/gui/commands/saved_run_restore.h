#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/folder_workflow/run_store.h"

namespace mcd::gui {

class CommandContext;

// The newest saved folder and website results at start-up: chosen from the run headers on the window's
// thread (the start of each file only, through the run stores), their records loaded on the worker.
class SavedRunRestore {
  public:
    explicit SavedRunRestore(CommandContext& context) : context_(context) {}

    // Returns the key of the view that shows the newest restored run, or "".
    std::string restore_saved_reports();

  private:
    // The newest folder and website runs from their headers; each returns its file's modification time
    // in seconds (none without a run or a readable time).
    std::optional<double> restore_folder_header(std::optional<std::filesystem::path>& run_path);
    std::optional<double> restore_website_header(std::optional<std::filesystem::path>& run_path);
    void load_restored_records(const std::optional<std::filesystem::path>& folder_path,
                               const std::optional<std::filesystem::path>& website_path,
                               const std::string& latest_view);

    CommandContext& context_;
    std::optional<core::FolderRunRow> folder_run_;  // the restored folder run's header
};

}  // namespace mcd::gui
