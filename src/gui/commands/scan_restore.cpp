// The newest saved folder and website results at start-up: chosen from the run headers on the window's
// thread (the start of each file only), their records loaded on the worker.

#include <fmt/format.h>

#include "core/folder_workflow/run_store.h"
#include "core/support/logging.h"
#include "core/support/text.h"
#include "core/website_workflow/run_store.h"
#include "gui/commands/scan_commands.h"
#include "gui/main_window.h"
#include "gui/views/folder_view.h"
#include "gui/views/website_view.h"

namespace mcd::gui {

namespace fs = std::filesystem;

namespace {

struct RestoredRecords {
    bool folder_read = true;  // the folder records themselves came as events
    std::vector<core::WebsiteFileResult> website;
};

long long count_of(const core::Json& object, const char* key) {
    if (!object.is_object()) {
        return 0;
    }
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) {
        return 0;
    }
    return found->is_number_float() ? static_cast<long long>(found->get<double>()) : found->get<long long>();
}

std::string text_of(const core::Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

double seconds_of(fs::file_time_type time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

std::vector<core::WebsiteFileResult> website_records_of(const std::optional<core::Json>& payload) {
    std::vector<core::WebsiteFileResult> records;
    if (!payload || !payload->contains("records") || !(*payload)["records"].is_array()) {
        return records;
    }
    for (const auto& entry : (*payload)["records"]) {
        if (entry.is_object()) {
            records.push_back(core::WebsiteFileResult::from_dict(entry));
        }
    }
    return records;
}

template <typename Records>
bool take_current_file(AppState& state, const Records& records) {
    for (const auto& record : records) {
        const core::LocalFileInfo* local = nullptr;
        if constexpr (std::is_same_v<typename Records::value_type, core::FolderFileResult>) {
            local = &record.local_file;
        } else {
            local = record.local_file ? &*record.local_file : nullptr;
        }
        if (record.report && local != nullptr) {
            state.local_file = *local;
            state.selected_path = local->path;
            state.report = record.report;
            state.analysis_id = record.analysis_id;
            return true;
        }
    }
    return false;
}

}  // namespace

std::string ScanCommands::restore_saved_reports() {
    if (FolderView* view = folder_view()) {
        view->set_on_recent_opening([this] { check_recent_folders(); });
    }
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

std::optional<double> ScanCommands::restore_folder_header(std::optional<fs::path>& run_path) {
    AppState& state = window_.state();
    const core::FolderRunStore folder_store;
    for (const core::FolderRunRow& run : folder_store.list_run_headers()) {
        if (run.files_found == 0 && run.warnings + run.clean + run.unknown + run.errors == 0) {
            continue;  // a run that saved no record
        }
        run_path = run.path;
        state.selected_folder = run.root.empty() ? fs::path(".") : support::utf8_to_path(run.root);
        state.folder_state_path = run.path;
        state.folder_summary = fmt::format(
            "Gespeicherter Ordnerbericht geladen: {} EXE, {} mit Befund, {} ohne Befund, {} ohne Bericht, "
            "{} Fehler.",
            run.files_found, run.warnings, run.clean, run.unknown, run.errors);
        if (windows_scope_of(*state.selected_folder)) {
            // The view's start button must continue the Windows check, not walk the scope's state folder.
            if (FolderView* view = folder_view()) {
                view->set_run_kind(FolderView::WINDOWS_RUN_KIND);
            }
        }
        std::error_code error;
        const auto time = fs::last_write_time(run.path, error);
        return error ? std::nullopt : std::optional<double>(seconds_of(time));
    }
    return std::nullopt;
}

std::optional<double> ScanCommands::restore_website_header(std::optional<fs::path>& run_path) {
    AppState& state = window_.state();
    const core::WebsiteScanStore website_store;
    for (const core::WebsiteRunRow& run : website_store.list_run_headers()) {
        if (run.record_count == 0) {
            continue;
        }
        run_path = run.path;
        const core::Json& payload = run.payload;
        state.website_state_path = run.path;
        state.website_url = payload.is_object() ? text_of(payload, "base_url") : std::string();
        const core::Json summary =
            payload.is_object() && payload.contains("summary") ? payload["summary"] : core::Json::object();
        const long long found = summary.is_object() && summary.contains("files_found")
                                    ? count_of(summary, "files_found")
                                    : count_of(payload, "files_found");
        state.website_summary = fmt::format(
            "Gespeicherter Webseitenbericht geladen: {} EXE, {} mit Befund, {} ohne Befund, {} ohne Bericht, "
            "{} Fehler.",
            found, count_of(summary, "warnings"), count_of(summary, "clean"), count_of(summary, "unknown"),
            count_of(summary, "errors"));
        if (!state.website_url.empty()) {
            if (WebsiteView* view = website_view()) {
                view->set_site_url(state.website_url);
            }
        }
        return seconds_of(run.mtime);
    }
    return std::nullopt;
}

void ScanCommands::load_restored_records(const std::optional<fs::path>& folder_path,
                                         const std::optional<fs::path>& website_path,
                                         const std::string& latest_view) {
    restore_pending_ = true;
    // The folder records come through the pump one by one as they are read, so the table fills while the
    // rest of the file is still being read; the website run is small and comes whole.
    WorkController& work = window_.work();
    window_.state().folder_records.clear();
    work.pump().records_replaced();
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
                records.website = website_records_of(core::WebsiteScanStore().load_run(*website_path));
            }
            return records;
        },
        [this, latest_view](RestoredRecords records) {
            restore_pending_ = false;
            AppState& done = window_.state();
            if (!records.folder_read) {
                // A damaged file shows nothing of it rather than a part.
                done.folder_records.clear();
            }
            done.website_records = std::move(records.website);
            // The folder list was filled through the pump: its views keep what they built from it.
            window_.work().pump().records_replaced(records.folder_read ? RecordView::website
                                                                       : RecordView::both);
            const bool current = latest_view == "folder" ? take_current_file(done, done.folder_records)
                                                         : take_current_file(done, done.website_records);
            done.run_status = "Letzter gespeicherter Bericht geladen";
            done.progress = 100;
            window_.add_activity("Gespeicherte Berichte lokal geladen; keine VirusTotal-Anfrage.");
            support::log_info(fmt::format(
                "Gespeicherte Berichte wiederhergestellt | Ansicht={} | Ordnerzeilen={} | Webzeilen={} | "
                "Einzelbericht={}",
                latest_view, done.folder_records.size(), done.website_records.size(),
                current ? "True" : "False"));
            window_.refresh_views();
        });
}

}  // namespace mcd::gui
