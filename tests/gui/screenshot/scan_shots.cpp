#include "screenshot/scan_shots.h"

#include "core/folder_workflow/run_store.h"
#include "gui/commands/folder_run_commands.h"
#include "gui/commands/upload_review_commands.h"
#include "gui/commands/website_scan_commands.h"
#include "gui/commands/windows_run_commands.h"
#include "gui/commands/windows_scope.h"
#include "gui/dialogs/scan_dialogs.h"
#include "gui/main_window.h"
#include "gui/views/website_view.h"
#include "gui/widgets/sortable_table.h"
#include "screenshot/shot_window.h"
#include "support/sample_records.h"

namespace mcd::gui::testing {

namespace fs = std::filesystem;

namespace {

// A dialog over the window: placed in its middle, a third of the way down, and saved with it.
void shot(QWidget& window, QWidget* overlay, const fs::path& file) {
    if (overlay != nullptr) {
        settle();  // its own layout first, so its size is final
        centre_over(*overlay, window);
    }
    save_with(window, overlay, file);
}

std::vector<core::WebsiteFileResult> website_records(const std::vector<core::FolderFileResult>& folder) {
    std::vector<core::WebsiteFileResult> records;
    for (const auto& source : folder) {
        core::WebsiteFileResult record;
        record.local_file = source.local_file;
        record.source_url =
            "https://downloads.example.org/releases/" + source.local_file.path.filename().string();
        record.status = source.status;
        record.report = source.report;
        record.uploaded = source.uploaded;
        record.error = source.error;
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<core::FolderRunRow> sample_runs() {
    std::vector<core::FolderRunRow> runs;
    for (int index = 0; index < 12; ++index) {
        core::FolderRunRow run;
        run.path = fs::path("/home/autor/.local/share/merlicon/folder-runs") /
                   ("run-" + std::to_string(index) + ".json");
        run.root = index % 3 == 0 ? "/home/autor/projekte/release" : "/home/autor/projekte/nightly";
        run.started_at =
            "2026-12-" + std::to_string(15 - index) + " 09:1" + std::to_string(index % 10) + ":00";
        run.completed_at = index == 0 ? "" : run.started_at;
        run.phase = index == 0 ? "upload" : "completed";
        run.files_found = 300 + index * 7;
        run.warnings = index % 4 == 1 ? 3 : 0;
        run.errors = index % 5 == 2 ? 2 : 0;
        run.clean = 260;
        run.unknown = 4;
        run.uploads = index % 2;
        run.records = core::Json::object();
        run.records["a" + std::to_string(index)] = {{"paths", {run.root + "/bin/setup-old.exe"}}};
        run.records["b" + std::to_string(index)] = {
            {"skip_reason", "Sicherungs- oder Versionsname: nicht automatisch hochgeladen"},
            {"paths", {run.root + "/archiv/tool-2.3.exe", run.root + "/backup/tool.exe"}}};
        runs.push_back(std::move(run));
    }
    return runs;
}

}  // namespace

void render_scan_shots(MainWindow& window, const fs::path& out) {
    SampleOptions options;
    options.count = 300;
    AppState& state = window.state();
    state.selected_folder = "/home/autor/projekte/release";
    state.folder_records = sample_folder_records(built_in_report(), options);
    for (auto& record : state.folder_records) {
        record.local_file.path = *state.selected_folder / record.local_file.path.filename();
    }
    state.folder_summary =
        "300 eindeutige EXE-Dateien geprüft: 34 mit Befund, 250 ohne Befund, 9 unbekannt, 3 Fehler.";
    state.website_records = website_records(state.folder_records);
    state.website_summary = "300 EXE-Links gefunden; 34 mit Befund, 250 ohne Befund, 9 unbekannt.";
    state.run_status = "Letzter gespeicherter Bericht geladen";
    state.progress = 100;
    window.work().pump().records_replaced();

    window.switch_view("folder");
    shot(window, nullptr, out / "window-folder-rows.png");
    window.switch_view("website");
    shot(window, nullptr, out / "window-website-rows.png");
    window.switch_view("folder");  // the dialogs belong to the folder run

    window.upload_review().open_upload_review("folder", "");
    auto* review = window.findChild<TableDialog*>(QStringLiteral("uploadReview"));
    shot(window, review, out / "dialog-upload-review.png");
    review->close();

    auto* history = open_run_history_dialog(&window, [](const RowMap&) {});
    history->table()->set_rows(run_history_rows(sample_runs()));
    shot(window, history, out / "dialog-run-history.png");
    history->close();

    auto* backups = open_backup_dialog(&window);
    backups->table()->set_rows(backup_candidate_rows(sample_runs()));
    shot(window, backups, out / "dialog-backup-candidates.png");
    backups->close();
    settle();
}

}  // namespace mcd::gui::testing
