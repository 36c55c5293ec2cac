#include "gui/commands/run_summaries.h"

#include <string>

#include <fmt/format.h>

#include "core/folder_workflow/run_store.h"
#include "gui/commands/command_context.h"
#include "gui/dialogs/dialogs.h"
#include "gui/rows/shown_values.h"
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

bool folder_run_finished(const core::FolderRunRow& run) {
    return !run.completed_at.empty();
}

std::string saved_folder_summary(const core::FolderRunRow& run,
                                 const std::vector<core::FolderFileResult>& records) {
    if (folder_run_finished(run)) {
        return fmt::format(
            "Gespeicherter Ordnerbericht geladen: {} EXE, {} mit Befund, {} ohne Befund, {} ohne Bericht, "
            "{} Fehler.",
            run.files_found, run.warnings, run.clean, run.unknown, run.errors);
    }
    // An unfinished run has no summary of its own yet: its records tell how far it got.
    std::size_t counts[core::RecordStatus::other + 1] = {};
    for (const core::FolderFileResult& record : records) {
        ++counts[record.status.kind()];
    }
    using Status = core::RecordStatus;
    return fmt::format(
        "Unterbrochener Ordnerlauf vom {}: {} EXE-Dateien, {} eindeutige Hashes; bisher {} mit Warnung, {} "
        "ohne Warnung, {} unbekannt, {} hochgeladen, {} Fehler, {} noch offen. „Fortsetzen“ setzt ihn an "
        "der gespeicherten Stelle fort.",
        shown_time(run.started_at), run.files_found, records.size(), counts[Status::warning],
        counts[Status::clean], counts[Status::unknown], counts[Status::uploaded], counts[Status::error],
        counts[Status::pending] + counts[Status::other]);
}

// Records that need no further request (settled or failed) count as done.
int decided_percent(const std::vector<core::FolderFileResult>& records) {
    if (records.empty()) {
        return 0;
    }
    std::size_t decided = 0;
    for (const core::FolderFileResult& record : records) {
        decided += record.status.settled() || record.status.kind() == core::RecordStatus::error ? 1u : 0u;
    }
    return static_cast<int>(decided * 100 / records.size());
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
