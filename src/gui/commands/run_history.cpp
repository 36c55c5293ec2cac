// The upload review, the run history, the backup candidates and the website run folder.

#include <QPointer>

#include <memory>

#include "core/folder_workflow/run_store.h"
#include "core/support/text.h"
#include "core/website_workflow/run_store.h"
#include "gui/commands/info_commands.h"
#include "gui/commands/scan_commands.h"
#include "gui/dialogs/dialogs.h"
#include "gui/dialogs/scan_dialogs.h"
#include "gui/main_window.h"
#include "gui/widgets/sortable_table.h"

namespace mcd::gui {

namespace fs = std::filesystem;

namespace {

using RunList = std::vector<core::FolderRunRow>;

std::string name_or_default(const std::string& name) {
    return name.empty() ? std::string("Datei") : name;
}

// Picks the records with status "unknown" from the folder or the website list. The rows are a
// snapshot of the state at the time of the call.
RowList review_rows(const AppState& state, bool folder) {
    RowList rows;
    if (folder) {
        for (const auto& record : state.folder_records) {
            if (record.status == "unknown") {
                rows.push_back(
                    {{"file", name_or_default(support::path_to_utf8(record.local_file.path.filename()))},
                     {"sha256", record.sha256()},
                     {"sha256_full", record.sha256()},
                     {"source", support::path_to_utf8(record.local_file.path)}});
            }
        }
        return rows;
    }
    for (const auto& record : state.website_records) {
        if (record.status == "unknown") {
            // A website record may have neither a hash nor a local file. Its address then fills
            // sha256_full and source, so the row can still be told apart.
            rows.push_back({{"file", name_or_default(record.file_name())},
                            {"sha256", record.sha256()},
                            {"sha256_full", record.sha256().empty() ? record.source_url : record.sha256()},
                            {"source", record.local_file ? support::path_to_utf8(record.local_file->path)
                                                         : record.source_url}});
        }
    }
    return rows;
}

}  // namespace

// The callback does not upload the listed rows themselves. It starts a run of the same kind with
// upload, which goes through that run's own checks and questions. A source other than "folder"
// counts as website.
void ScanCommands::open_upload_review(const std::string& source, const std::string& website_url) {
    const bool folder = source == "folder";
    open_upload_review_dialog(&window_, review_rows(window_.state(), folder), [this, folder, website_url] {
        if (!folder) {
            start_website_scan(true, website_url);
            return;
        }
        const auto& selected = window_.state().selected_folder;
        // start_windows_scope() makes the scope's state folder the selected folder, which is how a
        // Windows check is recognised here. folder_run_allowed() would refuse a plain folder run
        // on that folder.
        const auto scope = selected ? windows_scope_of(*selected) : std::nullopt;
        if (scope && !scope->empty()) {
            // The records are those of a Windows check: continue it as one, with its own upload option.
            start_windows_scope(*scope);
        } else {
            start_folder_run(true);
        }
    });
}

void ScanCommands::open_folder_run_data() {
    // Shared by the dialog's row callback and the read's result, so it lives as long as either
    // needs it. It is filled before the rows are set, so a row shown from it finds its header.
    auto runs = std::make_shared<RunList>();
    QPointer<TableDialog> dialog = open_run_history_dialog(
        &window_, [this, runs](const RowMap& row) { show_run_details_of(*runs, row); });
    reads_.run([](std::stop_token) { return core::FolderRunStore().list_run_headers(); },
               [dialog, runs](RunList headers) {
                   *runs = std::move(headers);
                   // The dialog may be closed and deleted before the read finishes; the QPointer
                   // is null then.
                   if (dialog) {
                       dialog->table()->set_rows(run_history_rows(*runs));
                   }
               });
}

// The list is only borrowed for this call, so the path and the header are copied into the
// callbacks below.
void ScanCommands::show_run_details_of(const std::vector<core::FolderRunRow>& runs, const RowMap& row) {
    const auto wanted = row.find("state_path");
    if (wanted == row.end()) {
        return;
    }
    // A row carries its path as UTF-8 text, so each candidate is converted the same way before
    // comparing.
    const auto run = std::find_if(runs.begin(), runs.end(), [&](const core::FolderRunRow& candidate) {
        return support::path_to_utf8(candidate.path) == wanted->second;
    });
    if (run == runs.end()) {
        return;
    }
    // The number of saved records needs the records themselves: read off the window's thread.
    reads_.run(
        [path = run->path](std::stop_token) {
            const auto records = core::FolderRunStore().load_run_records(path);
            // Records that cannot be loaded count as 0, and the summary still opens.
            return records ? records->size() : std::size_t{0};
        },
        [this, header = *run](std::size_t unique_hashes) {
            window_.info_commands().text_dialog("Laufzusammenfassung",
                                                run_details_text(header, unique_hashes));
        });
}

void ScanCommands::open_backup_candidates() {
    QPointer<TableDialog> dialog = open_backup_dialog(&window_);
    // The rows are built inside the read as well, so the window only has to set them.
    reads_.run([](std::stop_token) { return backup_candidate_rows(core::FolderRunStore().list_runs()); },
               [dialog](RowList rows) {
                   if (dialog) {
                       dialog->table()->set_rows(std::move(rows));
                   }
               });
}

void ScanCommands::open_website_run_data() {
    const fs::path folder = core::WebsiteScanStore().base_dir();
    // With an error_code a failed creation does not throw. The code is not looked at; the result
    // of open_path() decides whether the user sees an error.
    std::error_code error;
    fs::create_directories(folder, error);
    if (!window_.dialogs().open_path(folder)) {
        window_.dialogs().error("Laufdaten öffnen",
                                "Der Ordner konnte nicht geöffnet werden:\n" + support::path_to_utf8(folder),
                                &window_);
    }
}

}  // namespace mcd::gui
