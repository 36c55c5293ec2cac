#pragma once

#include <QDialog>
#include <QSize>

#include <functional>
#include <vector>

#include "core/folder_workflow/run_store.h"
#include "gui/rows/row_map.h"
#include "gui/widgets/table_model.h"

class QLabel;
class QPushButton;

namespace mcd::gui {

class SortableTable;

// Rows of the run history: one per saved run, in the given order.
RowList run_history_rows(const std::vector<core::FolderRunRow>& runs);
// "{warnings} mit Befund, {clean} ohne Befund, {unknown} unbekannt, {uploads} Uploads, {errors} Fehler"
std::string run_summary_text(const core::FolderRunRow& run);
// The text of the run details; `unique_hashes` is the number of saved records.
std::string run_details_text(const core::FolderRunRow& run, std::size_t unique_hashes);
// Rows of the backup overview: every saved record with a skip reason or a backup-like file name, one row
// per path, run after run in the given order.
RowList backup_candidate_rows(const std::vector<core::FolderRunRow>& runs);

// A non-modal window over the main window with a text line, a result table and one button at the bottom
// right; deletes itself when closed.
class TableDialog : public QDialog {
    Q_OBJECT

  public:
    // The window's smallest size: a dialog of this size fits every screen the window fits on.
    static constexpr QSize LARGEST{1080, 720};

    TableDialog(QWidget* parent, const QString& title, const QString& text, int wrap_width,
                const std::vector<ColumnDef>& columns, int table_height, const QString& button_text,
                bool primary_button, std::function<void(const RowMap&)> on_activate = {});

    SortableTable* table() const { return table_; }
    QLabel* text_label() const { return text_; }
    QPushButton* button() const { return button_; }

  protected:
    // The columns are fitted to the dialog once it is shown, as in the views: no sideways scrolling.
    void showEvent(QShowEvent* event) override;

  private:
    QLabel* text_;
    SortableTable* table_;
    QPushButton* button_;
};

// "Ergebnisse prüfen und hochladen": the unknown files; the button closes it and calls `on_upload`.
TableDialog* open_upload_review_dialog(QWidget* parent, RowList rows, std::function<void()> on_upload);
// "Bekannte Berichte und Ordnerläufe": filled later with set_rows; activating a row calls `on_activate`.
TableDialog* open_run_history_dialog(QWidget* parent, std::function<void(const RowMap&)> on_activate);
// "Sicherungs- und Versions-EXE": filled later with set_rows.
TableDialog* open_backup_dialog(QWidget* parent);

}  // namespace mcd::gui
