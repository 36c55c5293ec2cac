#include "gui/commands/saved_run_restore.h"

#include <chrono>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/folder_workflow/run_store.h"
#include "core/support/logging.h"
#include "core/support/text.h"
#include "core/website_workflow/run_store.h"
#include "gui/actions/folder_run_actions.h"
#include "gui/commands/command_context.h"
#include "gui/commands/current_file.h"
#include "gui/commands/run_summaries.h"
#include "gui/commands/windows_scope.h"
#include "gui/state/work_controller.h"

namespace mcd::gui {

namespace fs = std::filesystem;

namespace {

struct RestoredRecords {
    bool folder_read = true;  // the folder records themselves came as events
    std::vector<core::WebsiteFileResult> website;
};

double seconds_of(fs::file_time_type time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

}  // namespace

std::string SavedRunRestore::restore_saved_reports() {
    std::optional<fs::path> folder_path;
    std::optional<fs::path> website_path;
    // File times may lie before the file clock's epoch (negative seconds): compared with each other only.
    const std::optional<double> folder_time = restore_folder_header(folder_path);
    const std::optional<double> website_time = restore_website_header(website_path);
    std::string latest_view;
    if (website_time && (!folder_time || *website_time >= *folder_time)) {
        latest_view = "website";
    } else if (folder_time) {
        latest_view = "folder";
    }
    if (!folder_path && !website_path) {
        return {};
    }
    load_restored_records(folder_path, website_path, latest_view);
    return latest_view;
}

std::optional<double> SavedRunRestore::restore_folder_header(std::optional<fs::path>& run_path) {
    AppState& state = context_.state;
    const core::FolderRunStore folder_store;
    for (const core::FolderRunRow& run : folder_store.list_run_headers()) {
        if (run.files_found == 0 && run.warnings + run.clean + run.unknown + run.errors == 0) {
            continue;  // a run that saved no record
        }
        run_path = run.path;
        folder_run_ = run;
        state.selected_folder = run.root.empty() ? fs::path(".") : support::utf8_to_path(run.root);
        state.folder_state_path = run.path;
        // An unfinished run's counts come with its records.
        state.folder_summary = saved_folder_summary(run, {});
        if (windows_scope_of(*state.selected_folder)) {
            // The view's start button must continue the Windows check, not walk the scope's state folder.
            context_.navigation.set_folder_run_kind(WINDOWS_RUN_KIND);
        }
        std::error_code error;
        const auto time = fs::last_write_time(run.path, error);
        return error ? std::nullopt : std::optional<double>(seconds_of(time));
    }
    return std::nullopt;
}

std::optional<double> SavedRunRestore::restore_website_header(std::optional<fs::path>& run_path) {
    AppState& state = context_.state;
    const core::WebsiteScanStore website_store;
    for (const core::WebsiteRunRow& run : website_store.list_run_headers()) {
        if (run.record_count == 0) {
            continue;
        }
        run_path = run.path;
        const core::WebsiteRunSummary summary = core::website_run_summary(run);
        state.website_state_path = run.path;
        state.website_url = summary.base_url;
        state.website_summary = fmt::format(
            "Gespeicherter Webseitenbericht geladen: {} EXE, {} mit Befund, {} ohne Befund, {} ohne Bericht, "
            "{} Fehler.",
            summary.files_found, summary.warnings, summary.clean, summary.unknown, summary.errors);
        if (!state.website_url.empty()) {
            context_.navigation.show_site_url(state.website_url);
        }
        return seconds_of(run.mtime);
    }
    return std::nullopt;
}

void SavedRunRestore::load_restored_records(const std::optional<fs::path>& folder_path,
                                            const std::optional<fs::path>& website_path,
                                            const std::string& latest_view) {
    // The folder records come through the pump one by one as they are read, so the table fills while the
    // rest of the file is still being read; the website run is small and comes whole.
    WorkController& work = context_.work;
    work.pump().clear_folder_records();
    work.pump().records_replaced(RecordView::website);
    work.start_worker(
        "Gespeicherte Berichte werden geladen",
        [folder_path, website_path, &work] {
            RestoredRecords records;
            if (folder_path) {
                records.folder_read = core::FolderRunStore().load_run_records(
                    *folder_path, [&](const std::string&, core::FolderFileResult record) {
                        work.post(FolderRecordEvent{std::move(record)});
                        return true;
                    });
            }
            if (website_path) {
                records.website = core::WebsiteScanStore().load_run_records(*website_path);
            }
            return records;
        },
        [this, latest_view](RestoredRecords records) {
            AppState& done = context_.state;
            if (!records.folder_read) {
                // A damaged file shows nothing of it rather than a part.
                done.folder_records.clear();
            }
            done.website_records = std::move(records.website);
            // The folder list was filled through the pump: its views keep what they built from it.
            context_.work.pump().records_replaced(records.folder_read ? RecordView::website
                                                                      : RecordView::both);
            const bool current = latest_view == "folder" ? take_first_reported(done, done.folder_records)
                                                         : take_first_reported(done, done.website_records);
            done.run_status = "Letzter gespeicherter Bericht geladen";
            done.progress = 100;
            if (folder_run_ && !folder_run_finished(*folder_run_) && records.folder_read) {
                // Stopped before it finished: shown as such, with what its records say, ready to go on
                // with the upload choice it was started with.
                done.folder_summary = saved_folder_summary(*folder_run_, done.folder_records);
                done.unfinished_folder_run =
                    AppState::UnfinishedFolderRun{*done.selected_folder, folder_run_->allow_upload};
                if (latest_view == "folder") {
                    done.run_status = UNFINISHED_FOLDER_STATUS;
                    done.progress = decided_percent(done.folder_records);
                }
            }
            context_.add_activity("Gespeicherte Berichte lokal geladen; keine VirusTotal-Anfrage.");
            support::log_info(fmt::format(
                "Gespeicherte Berichte wiederhergestellt | Ansicht={} | Ordnerzeilen={} | Webzeilen={} | "
                "Einzelbericht={}",
                latest_view, done.folder_records.size(), done.website_records.size(),
                current ? "True" : "False"));
            context_.navigation.refresh_views();
        });
}

}  // namespace mcd::gui
