#include "gui/state/app_state.h"

#include <string>

namespace mcd::gui {

namespace {

std::string last_component(const std::filesystem::path& path) {
    return path.filename().string();
}

}  // namespace

std::string AppState::file_name() const {
    if (local_file) {
        return last_component(local_file->path);
    }
    if (selected_path) {
        return last_component(*selected_path);
    }
    return "Noch keine Datei ausgewählt";
}

ShownRun shown_run(const AppState& state, std::string_view owner) {
    if (state.job_view.empty() || state.job_view == owner) {
        return {state.run_status, state.progress, state.progress_eta, state.progress_end_time};
    }
    return {RUN_STATUS_READY, 0, TIMING_UNKNOWN, TIMING_UNKNOWN};
}

std::string AppState::report_summary() const {
    if (!report) {
        return "Noch kein VirusTotal-Bericht geladen";
    }
    return std::to_string(report->detection_count()) + " von " + std::to_string(report->engine_count()) +
           " Engines melden einen Fund";
}

}  // namespace mcd::gui
