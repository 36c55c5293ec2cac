#pragma once

#include <QTimer>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "gui/actions/folder_run_actions.h"
#include "gui/actions/upload_review_actions.h"
#include "gui/actions/windows_run_actions.h"
#include "gui/state/job_control.h"
#include "gui/views/base_view.h"
#include "gui/views/folder_row_cache.h"
#include "gui/views/view_parts.h"
#include "gui/widgets/table_model.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace mcd::gui {

class DetectionMatrix;
class ScanPage;

// What the folder view calls: folder runs, the Windows-application run its start button may start, the
// upload review and the Cancel button's job control.
struct FolderViewActions {
    FolderRunActions& folder;
    WindowsRunActions& windows;
    UploadReviewActions& review;
    JobControl& job;
};

// The "folder" view: the chosen folder and the remembered ones, the upload mode, start and cancel of a
// folder run (or of a run over the installed Windows applications), its progress, summary, result table
// and detection matrix.
class FolderView : public BaseView {
    Q_OBJECT

  public:
    // Rows and matrix lines built anew per step of the window's thread.
    static constexpr std::size_t ROW_SLICE = 1000;
    static constexpr std::size_t MATRIX_SLICE = 4000;

    FolderView(QWidget* parent, FolderViewActions actions);
    // The result table's columns after "Nr.".
    static std::vector<ColumnDef> columns();

    void refresh(const AppState& state) override;
    SortableTable* table() const override { return table_; }

    // The title and the start button follow the run kind; "Windows-Prüfung" makes the button start a run
    // over the Windows applications.
    void set_run_kind(const std::string& run_kind);
    void set_folder_running(bool running);
    // Called when the remembered-folder list is opened, before it shows.
    void set_on_recent_opening(std::function<void()> callback) { on_recent_opening_ = std::move(callback); }

    const std::string& run_kind() const { return run_kind_; }
    bool upload_mode() const;
    QPushButton* start_button() const { return controls_.start; }
    // Shown for an unfinished folder run while nothing runs: continues it (AppState::unfinished_folder_run).
    QPushButton* resume_button() const { return resume_; }
    QPushButton* choose_button() const { return choose_button_; }
    QPushButton* cancel_button() const { return controls_.cancel; }
    QPushButton* review_button() const { return controls_.review; }
    QPushButton* run_data_button() const { return controls_.run_data; }
    QComboBox* recent_list() const { return recent_list_; }
    QRadioButton* hash_radio() const { return mode_.hash; }
    QRadioButton* upload_radio() const { return mode_.upload; }
    QCheckBox* pending_only() const { return pending_only_; }
    QLabel* title_label() const { return title_; }
    QLabel* folder_label() const { return folder_label_; }
    QLabel* summary_label() const { return summary_; }
    QLabel* status_label() const { return status_; }
    QLabel* progress_line() const { return progress_line_; }
    QProgressBar* progress_bar() const { return progress_bar_; }
    DetectionMatrix* matrix() const { return matrix_; }
    ScanPage* page() const { return page_; }
    FolderRowCache& row_cache() { return row_cache_; }
    // True while rows or matrix lines wait for a later slice.
    bool results_pending() const { return results_pending_; }
    // True while rows or matrix lines of records that left the list wait to be freed, a slice per step.
    bool releasing_rows() const;

  private:
    FolderViewActions actions_;
    QWidget* build_folder_frame();
    QWidget* build_controls();
    QWidget* build_progress();
    void start_pressed();
    void show_recent(const std::vector<std::string>& folders);
    void refresh_results(const AppState& state);
    // The resume button, and once per unfinished run its upload choice in the mode buttons.
    void show_unfinished(const AppState& state);

    std::string run_kind_ = FOLDER_RUN_KIND;
    FolderRowCache row_cache_;
    const AppState* last_state_ = nullptr;
    QTimer follow_up_;  // the next slice of rows and matrix lines, or of rows to free
    bool results_pending_ = false;
    bool running_ = false;
    ScanPage* page_ = nullptr;
    std::vector<std::string> recent_shown_;
    std::function<void()> on_recent_opening_;
    QLabel* title_ = nullptr;
    QLabel* folder_label_ = nullptr;
    QPushButton* choose_button_ = nullptr;
    QComboBox* recent_list_ = nullptr;
    UploadModeChoice mode_;
    RunControls controls_;
    QPushButton* resume_ = nullptr;
    std::string unfinished_shown_;  // the unfinished run whose upload choice the buttons were set to
    QLabel* status_ = nullptr;
    QLabel* progress_line_ = nullptr;
    QCheckBox* pending_only_ = nullptr;
    QProgressBar* progress_bar_ = nullptr;
    QLabel* summary_ = nullptr;
    SortableTable* table_ = nullptr;
    DetectionMatrix* matrix_ = nullptr;
};

}  // namespace mcd::gui
