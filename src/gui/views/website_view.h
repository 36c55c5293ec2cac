#pragma once

#include <string>

#include "gui/actions/upload_review_actions.h"
#include "gui/actions/website_scan_actions.h"
#include "gui/state/app_state.h"
#include "gui/state/job_control.h"
#include "gui/views/base_view.h"
#include "gui/views/view_parts.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace mcd::gui {

class ScanPage;

class DetectionMatrix;

// The "website" view: the start address, the upload mode, start and cancel of a website scan, its
// progress, summary, a status filter, the result table and the detection matrix.
class WebsiteView : public BaseView {
    Q_OBJECT

  public:
    WebsiteView(QWidget* parent, WebsiteScanActions& scans, UploadReviewActions& review, JobControl& job);

    void refresh(const AppState& state) override;
    SortableTable* table() const override { return table_; }

    void set_website_running(bool running);
    std::string site_url() const;
    void set_site_url(const std::string& url);
    // all, warning, clean, error or unknown.
    std::string filter() const;
    void set_filter(const std::string& value);

    QComboBox* address_field() const { return address_; }
    QPushButton* start_button() const { return controls_.start; }
    QPushButton* review_button() const { return controls_.review; }
    QRadioButton* hash_radio() const { return mode_.hash; }
    QLabel* count_label() const { return count_; }
    QLabel* summary_label() const { return summary_; }
    QLabel* progress_line() const { return progress_line_; }
    DetectionMatrix* matrix() const { return matrix_; }
    ScanPage* page() const { return page_; }

  private:
    WebsiteScanActions& scans_;
    UploadReviewActions& review_;
    JobControl& job_;
    QWidget* build_address_frame();
    QWidget* build_controls();
    QWidget* build_filter_bar();
    void refresh_rows();
    bool upload_mode() const;

    // The state of the last refresh (the window's one state record, which outlives the view); the
    // filter redraws from it.
    AppState empty_state_;
    ScanPage* page_ = nullptr;
    const AppState* last_state_ = &empty_state_;
    QComboBox* address_ = nullptr;
    UploadModeChoice mode_;
    QButtonGroup* filter_ = nullptr;
    RunControls controls_;
    QLabel* status_ = nullptr;
    QLabel* progress_line_ = nullptr;
    QProgressBar* progress_bar_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* count_ = nullptr;
    SortableTable* table_ = nullptr;
    DetectionMatrix* matrix_ = nullptr;
};

}  // namespace mcd::gui
