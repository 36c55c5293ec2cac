#include "screenshot/single_file_shots.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QTableView>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/setup/config.h"
#include "gui/commands/file_commands.h"
#include "gui/commands/report_commands.h"
#include "gui/dialogs/mail_details_dialog.h"
#include "gui/dialogs/qt_dialogs.h"
#include "gui/main_window.h"
#include "gui/views/case_view.h"
#include "gui/widgets/sortable_table.h"

namespace mcd::gui::testing {

namespace fs = std::filesystem;

namespace {

void settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

void save(QWidget& window, QWidget* overlay, const fs::path& file) {
    settle();
    QImage image = window.grab().toImage();
    if (overlay != nullptr) {
        QPainter painter(&image);
        const QSize size = overlay->size();
        const QPoint at((window.width() - size.width()) / 2, (window.height() - size.height()) / 3);
        painter.fillRect(QRect(at + QPoint(4, 4), size), QColor(0, 0, 0, 60));
        painter.drawPixmap(at, overlay->grab());
    }
    const bool ok = image.save(QString::fromStdString(file.string()), "PNG");
    std::printf("%s %s\n", ok ? "geschrieben:" : "FEHLER beim Schreiben:", file.string().c_str());
}

}  // namespace

void render_single_file_shots(const fs::path& out, const core::FileReport& report) {
    const fs::path data = fs::temp_directory_path() / "mcd-screenshot-single";
    fs::create_directories(data);
    setenv("MCD_DATA_DIR", data.c_str(), 1);
    for (const auto name : core::API_KEY_NAMES) {
        unsetenv(std::string(name).c_str());
    }
    setenv("VT_API_KEY", std::string(64, 'f').c_str(), 1);  // valid form, never sent
    const fs::path file = data / "Bildwerkzeug-Setup-2.4.1.exe";
    std::ofstream(file) << std::string(2 * 1024 * 1024 + 311, 'x');

    QtDialogs dialogs;
    MainWindowOptions options;
    options.dialogs = &dialogs;
    MainWindow window(std::move(options));
    dialogs.set_main_window(&window);
    window.show();
    settle();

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
        window.add_activity(line);
    }
    window.add_activity(std::to_string(report.detection_count()) + " Herstellertexte lokal vorbereitet.");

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
    QDialog* details = window.file_commands().reports().show_row_details(row);
    save(window, details, out / "dialog-row-details.png");
    details->close();
    settle();
    window.close_window();
    std::error_code ec;
    fs::remove_all(data, ec);
}

}  // namespace mcd::gui::testing
