#pragma once

#include "gui/actions/file_actions.h"
#include "gui/actions/report_actions.h"
#include "gui/views/base_view.h"
#include "gui/views/window_images.h"

class QLabel;

namespace mcd::gui {

// The start view: a rail with the four steps, the file's identity, the three single-file actions, the
// current report with its detections and the entry to the vendor reports.
class AssistantView : public BaseView {
    Q_OBJECT

  public:
    AssistantView(QWidget* parent, const WindowImages& images, FileActions& files, ReportActions& reports);

    void refresh(const AppState& state) override;
    SortableTable* table() const override { return table_; }

    QLabel* file_label() const { return file_; }
    QLabel* hash_label() const { return hash_; }
    QLabel* api_label() const { return api_; }
    QLabel* policy_label() const { return policy_; }
    QLabel* summary_label() const { return summary_; }
    QLabel* time_label() const { return time_; }
    QLabel* analysis_label() const { return analysis_; }
    QLabel* detections_label() const { return detections_; }

  private:
    const WindowImages& images_;
    FileActions& files_;
    ReportActions& reports_;
    QWidget* build_rail();
    QWidget* build_report_frame(QWidget* parent);
    QWidget* build_vendor_frame(QWidget* parent);

    QLabel* file_ = nullptr;
    QLabel* hash_ = nullptr;
    QLabel* api_ = nullptr;
    QLabel* policy_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* time_ = nullptr;
    QLabel* analysis_ = nullptr;
    QLabel* detections_ = nullptr;
    SortableTable* table_ = nullptr;
};

}  // namespace mcd::gui
