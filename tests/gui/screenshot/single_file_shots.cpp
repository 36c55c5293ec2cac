// One flagged file of the build tree, checked and reanalysed against the stand-in: the assistant,
// workbench, case and automation views, a selected detection with its vendor text, the mail details and
// the row details.
#include <QDialog>
#include <QItemSelectionModel>
#include <QTableView>

#include <string>

#include "gui/commands/file_commands.h"
#include "gui/commands/report_commands.h"
#include "gui/dialogs/mail_details_dialog.h"
#include "gui/views/case_view.h"
#include "gui/widgets/sortable_table.h"
#include "screenshot/shot_list.h"

namespace mcd::gui::testing {

void shoot_single_file(ShotSession& session) {
    MainWindow& window = session.window();
    session.dialogs().choose("Eigene Datei auswählen", session.inputs().flagged_file);
    window.file_commands().choose_file();
    session.wait_idle("Berichtsprüfung");
    if (!window.state().report) {
        throw ShotFailure("Berichtsprüfung ohne Bericht: " + window.state().run_status);
    }
    session.save("single-checked");

    // The reanalysis of the known file, without upload.
    window.file_commands().start_automatic(false, false);
    session.wait_idle("Automatiklauf");
    if (window.state().run_status != "Abgeschlossen") {
        throw ShotFailure("Automatiklauf: " + window.state().run_status);
    }
    for (const char* key : {"assistant", "workbench", "case", "automation"}) {
        window.switch_view(key);
        session.save(std::string("single-") + key);
    }

    // The case view with its first detection selected: the preview shows the vendor text.
    window.switch_view("case");
    auto* case_view = dynamic_cast<CaseView*>(window.view("case"));
    SortableTable* table = case_view->table();
    if (table->row_count() == 0) {
        throw ShotFailure("Fallansicht ohne Erkennungen");
    }
    table->tree()->selectionModel()->select(table->model()->index(0, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    session.save("single-case-selected");

    const auto detections = window.state().report->detections();
    MailDetailsDialog mail(&window, detections.front().engine,
                           initial_product_name(&*window.state().local_file));
    mail.show();
    session.save_dialog("dialog-mail-details", &mail);
    mail.close();

    QDialog* details = window.report_commands().show_row_details(table->model()->row_copy(0));
    session.save_dialog("dialog-row-details", details);
    details->close();
}

}  // namespace mcd::gui::testing
