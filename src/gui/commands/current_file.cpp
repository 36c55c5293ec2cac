#include "gui/commands/current_file.h"

#include "core/folder_workflow/discovery.h"
#include "core/support/text.h"
#include "gui/state/app_state.h"

namespace mcd::gui {

namespace {

void take(AppState& state, const core::LocalFileInfo& local, const std::optional<core::FileReport>& report,
          const std::string& analysis_id, std::string download_name = {}) {
    state.local_file = local;
    state.current_download_name = std::move(download_name);
    state.selected_path = local.path;
    state.report = report;
    state.analysis_id = analysis_id;
}

// A file found under several names is shown, and reported, under one that is no backup copy where there
// is one: the product name of the vendor texts comes from it.
core::LocalFileInfo named_after_a_working_copy(const core::FolderFileResult& record) {
    core::LocalFileInfo local = record.local_file;
    if (!record.paths.empty()) {
        local.path = core::preferred_report_path(record.paths);
    }
    return local;
}

}  // namespace

void set_current_file(AppState& state, const core::FolderFileResult* record) {
    if (record == nullptr) {
        state.local_file.reset();
        state.report.reset();
        state.analysis_id.clear();
        state.selected_path.reset();
        state.current_download_name.clear();
        return;
    }
    take(state, named_after_a_working_copy(*record), record->report, record->analysis_id);
}

void set_current_file(AppState& state, const core::WebsiteFileResult& record) {
    if (record.local_file) {
        take(state, *record.local_file, record.report, record.analysis_id, record.file_name());
    }
}

bool take_first_reported(AppState& state, const std::vector<core::FolderFileResult>& records) {
    for (const auto& record : records) {
        if (record.report) {
            take(state, named_after_a_working_copy(record), record.report, record.analysis_id);
            return true;
        }
    }
    return false;
}

bool take_first_reported(AppState& state, const std::vector<core::WebsiteFileResult>& records) {
    for (const auto& record : records) {
        if (record.report && record.local_file) {
            take(state, *record.local_file, record.report, record.analysis_id, record.file_name());
            return true;
        }
    }
    return false;
}

core::LocalFileInfo named_for_texts(const AppState& state, const core::LocalFileInfo& local) {
    core::LocalFileInfo named = local;
    if (!state.current_download_name.empty()) {
        // Only the name: the texts read the file's name and stem, never the file.
        named.path = local.path.parent_path() / support::utf8_to_path(state.current_download_name);
    }
    return named;
}

}  // namespace mcd::gui
