// A real folder run over the 50-file build tree against the stand-in: the chosen folder, the upload
// question, the finished run with its closing message, the upload review, the run history and the backup
// candidates; and a run stopped halfway.
#include <QAction>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include <algorithm>
#include <string>

#include "gui/commands/folder_run_commands.h"
#include "gui/dialogs/scan_dialogs.h"
#include "gui/rows/row_keys.h"
#include "gui/views/folder_view.h"
#include "gui/widgets/sortable_table.h"
#include "screenshot/shot_list.h"

namespace mcd::gui::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* CHOOSE_TITLE = "Ordner mit eigenen EXE-Dateien auswählen";

FolderView& folder_view(MainWindow& window) {
    return *dynamic_cast<FolderView*>(window.view("folder"));
}

// Chooses the build tree through the view's button and waits for the upload forecast.
void choose_build_tree(ShotSession& session) {
    MainWindow& window = session.window();
    window.switch_view("folder");
    session.dialogs().choose(CHOOSE_TITLE, session.inputs().build_tree);
    folder_view(window).choose_button()->click();
    session.wait_for(
        [&] { return window.folder_runs().upload_forecast(session.inputs().build_tree).has_value(); },
        "Vorschau der Anfragen");
}

// A table dialog opened by a menu entry whose rows are read off the window's thread.
void save_table_dialog(ShotSession& session, const char* action, const std::string& name) {
    MainWindow& window = session.window();
    window.findChild<QAction*>(QString::fromLatin1(action))->trigger();
    auto* dialog = dynamic_cast<TableDialog*>(session.open_dialog());
    if (dialog == nullptr) {
        throw ShotFailure(std::string("Kein Dialog nach ") + action);
    }
    session.wait_for([dialog] { return dialog->table()->row_count() > 0; }, name);
    session.save_dialog(name, dialog);
    dialog->close();
    settle();
}

}  // namespace

void shoot_folder_run(ShotSession& session) {
    MainWindow& window = session.window();
    choose_build_tree(session);
    session.save("window-folder-chosen");

    // The upload question, answered "Nein": nothing starts.
    FolderView& view = folder_view(window);
    view.upload_radio()->click();
    session.capture_box("Ordner-Upload bestätigen", "dialog-folder-upload-question");
    session.dialogs().answer("Ordner-Upload bestätigen", Answer::No);
    view.start_button()->click();
    settle();
    if (window.work().busy()) {
        throw ShotFailure("Ordnerlauf trotz „Nein“ gestartet");
    }

    // The run with hash look-ups only.
    view.hash_radio()->click();
    session.capture_box("Ordnerlauf abgeschlossen", "dialog-folder-run-done");
    view.start_button()->click();
    session.wait_idle("Ordnerlauf");
    const AppState& state = window.state();
    const auto flagged = std::count_if(state.folder_records.begin(), state.folder_records.end(),
                                       [](const auto& record) { return record.detection_count() > 0; });
    if (state.folder_records.size() != 48 || flagged != 6) {
        throw ShotFailure("Ordnerlauf: " + std::to_string(state.folder_records.size()) + " Einträge, " +
                          std::to_string(flagged) + " mit Befund; erwartet 48 und 6. " +
                          state.folder_summary);
    }
    session.save("window-folder-run");

    // A flagged row selected: the matrix below follows it.
    SortableTable* table = view.table();
    table->tree()->selectRow(0);
    session.save("window-folder-run-selected");

    view.review_button()->click();
    session.save_dialog("dialog-upload-review", session.open_dialog());
    session.open_dialog()->close();
    settle();

    save_table_dialog(session, "actionRunData", "dialog-run-history");
    save_table_dialog(session, "actionBackupCandidates", "dialog-backup-candidates");

    // The unknown file's row opens a box: it has no report yet.
    const std::string unknown_sha = [&] {
        for (const auto& record : state.folder_records) {
            if (!record.report) {
                return record.sha256();
            }
        }
        return std::string();
    }();
    for (int row = 0; row < static_cast<int>(table->row_count()); ++row) {
        const RowMap values = table->model()->row_copy(row);
        if (row_record_key(values) == unknown_sha) {
            session.capture_box("Ordnerergebnis", "dialog-folder-result-unknown");
            window.folder_runs().show_folder_result(values);
        }
    }
    // A flagged row opens the workbench with its report.
    window.folder_runs().show_folder_result(table->model()->row_copy(0));
    session.save("window-workbench-from-folder");
}

void shoot_folder_run_stopped(ShotSession& session) {
    MainWindow& window = session.window();
    choose_build_tree(session);
    // The 25th look-up is held back by the service for a while, so that the run is seen halfway.
    session.add_fault({{"method", "GET"},
                       {"path", "^/api/v3/files/[0-9a-f]{64}$"},
                       {"skip", 24},
                       {"times", 1},
                       {"delay_ms", 6000}});
    FolderView& view = folder_view(window);
    // Started with uploads allowed, so that the restart below has a choice to restore.
    view.upload_radio()->click();
    session.dialogs().answer("Ordner-Upload bestätigen", Answer::Yes);
    view.start_button()->click();
    session.wait_for([&] { return window.work().busy() && window.state().progress >= 40; },
                     "halber Ordnerlauf");
    session.save("window-folder-running");
    view.cancel_button()->click();
    session.wait_idle("Abbruch des Ordnerlaufs");
    session.save("window-folder-stopped");

    // The program started again: the unfinished run is shown with its counts, ready to go on.
    MainWindow& again = session.reopen_window();
    again.switch_view("folder");
    session.save("window-folder-unfinished-after-restart");
}

}  // namespace mcd::gui::testing
