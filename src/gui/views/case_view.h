#pragma once

#include <map>
#include <optional>
#include <string>

#include "gui/actions/file_actions.h"
#include "gui/actions/report_actions.h"
#include "gui/rows/row_map.h"
#include "gui/state/app_state.h"
#include "gui/views/base_view.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;

namespace mcd::gui {

// The case page for a false-positive report: evidence, detections, reanalysis with the upload question,
// a checklist, a preview of a vendor text for the selected detection and the vendor buttons.
class CaseView : public BaseView {
    Q_OBJECT

  public:
    CaseView(QWidget* parent, FileActions& files, ReportActions& reports);

    void refresh(const AppState& state) override;
    SortableTable* table() const override { return table_; }

    // Evidence value labels by key: sha256, signature, size, known, uploaded.
    QLabel* evidence(const std::string& key) const { return evidence_.at(key); }
    QLabel* file_label() const { return file_; }
    QLabel* summary_label() const { return summary_; }
    QCheckBox* ask_upload_box() const { return ask_upload_; }
    QPlainTextEdit* preview() const { return preview_; }
    // "Kontaktseite: …" of the selected detection's vendor, selectable.
    QLabel* vendor_page_label() const { return vendor_page_; }
    // Shows the vendor text for the row, or the hint without a row or a local file.
    void update_preview(const std::optional<RowMap>& row);

  private:
    FileActions& files_;
    ReportActions& reports_;
    QWidget* build_left();
    QWidget* build_evidence(QWidget* parent);
    QWidget* build_companion();
    void upload_question_changed();

    // The local file of the last refresh; the preview is built from it.
    std::optional<core::LocalFileInfo> last_local_file_;
    std::map<std::string, QLabel*> evidence_;
    QLabel* file_ = nullptr;
    QLabel* summary_ = nullptr;
    QCheckBox* ask_upload_ = nullptr;
    SortableTable* table_ = nullptr;
    QPlainTextEdit* preview_ = nullptr;
    QLabel* vendor_page_ = nullptr;
};

}  // namespace mcd::gui
