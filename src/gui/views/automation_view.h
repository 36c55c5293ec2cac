#pragma once

#include <QString>

#include "gui/actions/file_actions.h"
#include "gui/state/job_control.h"
#include "gui/views/base_view.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace mcd::gui {

// How many activity lines the automation log shows, the newest last.
inline constexpr std::size_t AUTOMATION_LOG_LINES = 200;

// The page of the automatic run: the file, the upload mode, the steps, start and cancel, progress and
// the activity log. Its one own value, the mode choice, always ends up equal to the saved mode.
class AutomationView : public BaseView {
    Q_OBJECT

  public:
    AutomationView(QWidget* parent, FileActions& files, JobControl& job);

    void refresh(const AppState& state) override;

    bool full_mode() const { return full_mode_; }
    QLabel* file_label() const { return file_; }
    QLabel* status_label() const { return status_; }
    QLabel* mode_note() const { return mode_note_; }
    QProgressBar* progress_bar() const { return progress_; }
    QPlainTextEdit* log() const { return log_; }
    QRadioButton* safe_radio() const { return safe_radio_; }
    QRadioButton* full_radio() const { return full_radio_; }
    QPushButton* start_button() const { return start_; }

  private:
    FileActions& files_;
    JobControl& job_;
    QWidget* build_file_frame();
    QWidget* build_controls();
    void set_mode(bool full);
    void mode_changed(bool requested_full);

    bool full_mode_ = false;
    QLabel* file_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* mode_note_ = nullptr;
    QRadioButton* safe_radio_ = nullptr;
    QRadioButton* full_radio_ = nullptr;
    QPushButton* start_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
};

}  // namespace mcd::gui
