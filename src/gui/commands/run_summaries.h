#pragma once

#include <string>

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

// The run's summary with the verdict line of the settings' release policy below it (unchanged without one).
std::string with_release_verdict(std::string summary, const std::string& release_verdict);

// The end of a run that returned its result: the summary goes to the activity log, the views are
// redrawn and a box titled `title` shows the summary.
void announce_run_result(CommandContext& context, const std::string& title, const std::string& summary);

}  // namespace mcd::gui
