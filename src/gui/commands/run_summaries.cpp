#include "gui/commands/run_summaries.h"

#include <string>

#include <fmt/format.h>

#include "gui/commands/command_context.h"
#include "gui/dialogs/dialogs.h"
#include "gui/state/app_state.h"

namespace mcd::gui {

void mark_interrupted_runs(AppState& state) {
    if (state.folder_summary == FOLDER_PREPARING || state.folder_summary == WINDOWS_PREPARING) {
        state.folder_summary = fmt::format(
            "{} unterbrochen ({} Dateien bisher); ein neuer Start bietet an, an der "
            "gespeicherten Stelle fortzusetzen.",
            state.folder_summary == WINDOWS_PREPARING ? "Windows-Prüfung" : "Ordnerlauf",
            state.folder_records.size());
    }
    if (state.website_summary == WEBSITE_PREPARING) {
        state.website_summary = fmt::format(
            "Webseiten-Scan unterbrochen ({} Dateien bisher); ein neuer Scan beginnt "
            "von vorn und nutzt den Download-Cache.",
            state.website_records.size());
    }
}

std::string with_release_verdict(std::string summary, const std::string& release_verdict) {
    if (!release_verdict.empty()) {
        summary += '\n';
        summary += release_verdict;
    }
    return summary;
}

void announce_run_result(CommandContext& context, const std::string& title, const std::string& summary) {
    context.add_activity(summary);
    context.navigation.refresh_views();
    context.dialogs.information(title, summary, context.parent());
}

}  // namespace mcd::gui
