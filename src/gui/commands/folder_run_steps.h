#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace mcd::core {
class FolderRunStore;
struct FolderRunResult;
}  // namespace mcd::core

namespace mcd::gui {

class CommandContext;

// Steps that folder runs and Windows-application runs share; both go through the folder runner.

// The resume question when `folder` has an incomplete run: true to resume, false for a new run, absent
// when the user cancelled. True without a question when there is nothing to resume.
std::optional<bool> ask_resume(CommandContext& context, const core::FolderRunStore& store,
                               const std::filesystem::path& folder, const std::string& title,
                               const std::string& intro);
// Before the start: the list empties, the summary says `preparing`, the controls show the run and the
// folder view comes up.
void show_folder_run_starting(CommandContext& context, const char* preparing, const char* run_kind);
// The run's result replaces the list; `summary` and `run_status` are shown.
void take_folder_run_result(CommandContext& context, core::FolderRunResult& result, std::string summary,
                            const char* run_status);

}  // namespace mcd::gui
