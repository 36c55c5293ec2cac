#pragma once

#include <string>
#include <vector>

namespace mcd::core {
struct FolderFileResult;
struct FolderRunRow;
}  // namespace mcd::core

namespace mcd::gui {

struct AppState;
class CommandContext;

// The summaries a run shows until its result replaces them.
inline constexpr const char* FOLDER_PREPARING = "Ordnerlauf wird vorbereitet";
inline constexpr const char* WINDOWS_PREPARING = "Windows-Anwendungen werden vorbereitet";
inline constexpr const char* WEBSITE_PREPARING = "Webseiten-Scan wird vorbereitet";

// After a run ended without its result (stopped or failed): a summary that still says "preparing" says
// that the run was interrupted and how far it got instead.
void mark_interrupted_runs(AppState& state);

// A saved folder run as it is shown again (after a restart, or when its folder is chosen): a finished one
// with its saved counts, an unfinished one with the counts of its saved records and how many are open.
std::string saved_folder_summary(const core::FolderRunRow& run,
                                 const std::vector<core::FolderFileResult>& records);
// The status of an unfinished folder run shown again, and how far it got (the share of decided records).
inline constexpr const char* UNFINISHED_FOLDER_STATUS =
    "Ordnerlauf unterbrochen – „Fortsetzen“ setzt ihn fort";
int decided_percent(const std::vector<core::FolderFileResult>& records);
// Whether a saved folder run ended (false: it can be continued).
bool folder_run_finished(const core::FolderRunRow& run);

// The run's summary with the verdict line of the settings' release policy below it (unchanged without one).
std::string with_release_verdict(std::string summary, const std::string& release_verdict);

// The end of a run that returned its result: the summary goes to the activity log, the views are
// redrawn and a box titled `title` shows the summary.
void announce_run_result(CommandContext& context, const std::string& title, const std::string& summary);

}  // namespace mcd::gui
