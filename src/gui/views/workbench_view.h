#pragma once

#include "gui/actions/file_actions.h"
#include "gui/actions/report_actions.h"
#include "gui/views/base_view.h"

class QLabel;

namespace mcd::gui {

// Every engine's result on the current report, with the reanalysis button and the entry to the vendor
// reports.
class WorkbenchView : public BaseView {
    Q_OBJECT

  public:
    WorkbenchView(QWidget* parent, FileActions& files, ReportActions& reports);

    void refresh(const AppState& state) override;
    SortableTable* table() const override { return table_; }

    QLabel* file_label() const { return file_; }
    QLabel* api_label() const { return api_; }
    QLabel* summary_label() const { return summary_; }
    QLabel* selection_label() const { return selection_; }

  private:
    FileActions& files_;
    ReportActions& reports_;
    QLabel* file_ = nullptr;
    QLabel* api_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* selection_ = nullptr;
    SortableTable* table_ = nullptr;
};

}  // namespace mcd::gui
