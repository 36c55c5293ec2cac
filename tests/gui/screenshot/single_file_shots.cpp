#include "screenshot/single_file_shots.h"

#include <QDialog>
#include <QItemSelectionModel>
#include <QTableView>

#include <fstream>
#include <string>

#include "core/setup/config.h"
#include "gui/commands/file_commands.h"
#include "gui/commands/report_commands.h"
#include "gui/dialogs/mail_details_dialog.h"
#include "gui/main_window.h"
#include "gui/views/case_view.h"
#include "gui/widgets/sortable_table.h"
#include "screenshot/shot_window.h"

namespace mcd::gui::testing {

namespace fs = std::filesystem;

namespace {

// A dialog over the window: placed in its middle, a third of the way down, and saved with it.
void save(QWidget& window, QWidget* overlay, const fs::path& file) {
    if (overlay != nullptr) {
        centre_over(*overlay, window);
    }
    save_with(window, overlay, file);
}

}  // namespace

void render_single_file_shots(const fs::path& out, const core::FileReport& report) {
    ShotWindow shots("mcd-screenshot-single");
    MainWindow& window = shots.window();
    const fs::path file = shots.data() / "Bildwerkzeug-Setup-2.4.1.exe";
    std::ofstream(file) << std::string(2 * 1024 * 1024 + 311, 'x');

    AppState& state = window.state();
    core::LocalFileInfo local;
    local.path = file;
    local.sha256 = report.sha256;
    local.size = fs::file_size(file);
    local.signature_status = "Nicht signiert";
    state.selected_path = file;
    state.local_file = local;
    state.report = report;
    state.analysis_id = "ZjY0ZjVmYjE4ZjM0OWIxZGM6MTcwMDAwMDAwMA==";
    state.uploaded = true;
    state.run_status = "Abgeschlossen";
    state.progress = 100;
    for (const char* line :
         {"Datei gewählt: Bildwerkzeug-Setup-2.4.1.exe", "Bericht wird geprüft",
          "Datei ist VirusTotal noch nicht bekannt; kein Upload erfolgt.", "Automatiklauf läuft",
          "SHA-256 wird lokal berechnet: 100 %", "Datei wird zu VirusTotal hochgeladen.",
          "Auf das Ende der Analyse wird gewartet.", "Analyse abgeschlossen; Bericht aktualisiert."}) {
        window.work().add_activity(line);
    }
    window.work().add_activity(std::to_string(report.detection_count()) +
                               " Herstellertexte lokal vorbereitet.");

    for (const char* key : {"assistant", "workbench", "case", "automation"}) {
        window.switch_view(key);
        save(window, nullptr, out / ("single-" + std::string(key) + ".png"));
    }

    // The case view with its first detection selected: the preview shows the vendor text.
    window.switch_view("case");
    auto* case_view = static_cast<CaseView*>(window.view("case"));
    SortableTable* table = case_view->table();
    if (table->row_count() > 0) {
        table->tree()->selectionModel()->select(
            table->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    save(window, nullptr, out / "single-case-selected.png");

    const auto detections = report.detections();
    if (!detections.empty()) {
        MailDetailsDialog mail(&window, detections.front().engine, initial_product_name(&local));
        mail.show();
        save(window, &mail, out / "dialog-mail-details.png");
        mail.close();
    }
    RowMap row;
    if (table->row_count() > 0) {
        row = table->model()->row_copy(0);
    }
    QDialog* details = window.report_commands().show_row_details(row);
    save(window, details, out / "dialog-row-details.png");
    details->close();
}

}  // namespace mcd::gui::testing
