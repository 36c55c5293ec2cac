#pragma once

#include <QComboBox>
#include <QString>

#include <functional>
#include <vector>

#include "gui/style/styles.h"
#include "gui/widgets/sortable_table.h"

class QButtonGroup;
class QGridLayout;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QWidget;

namespace mcd::gui {

struct AppState;

// Small builders the single-file views share.

// A plain-text label in a named style.
// A plain-text label in a named style; with a wrap width it breaks its lines at that width.
QLabel* styled_label(const QString& text, QWidget* parent, Style style, const char* object_name = nullptr,
                     int wrap_width = 0);

// The key status of the state in `label`: in the colour of success only when a usable key was found, as a
// warning otherwise. The style changes only when the state does.
void show_key_status(QLabel* label, const AppState& state);

// A plain-text label without a named style.
QLabel* plain_label(const QString& text, QWidget* parent, const char* object_name = nullptr);

// A push button with an optional style, a tip (empty: none) and a click action guarded like every
// window callback.
QPushButton* action_button(const QString& text, QWidget* parent, const char* object_name,
                           std::function<void()> action, const QString& tip = {},
                           Style style = Style::Button);

// A push button of the scan views: a style and an optional tip (empty: none).
QPushButton* view_button(const QString& text, QWidget* parent, const QString& tip = {},
                         Style style = Style::Button);
// A labelled frame with the given padding.
QGroupBox* labelled_frame(const QString& title, int padding, QWidget* parent);

// A labelled frame laid out by a grid whose cells keep `padding` from the frame's edge.
struct FramedGrid {
    QGroupBox* frame = nullptr;
    QGridLayout* grid = nullptr;
};
FramedGrid framed_grid(const QString& title, int padding, QWidget* parent);

// A progress bar from 0 to 100 % without a text of its own.
QProgressBar* percent_bar(QWidget* parent);

// A drop-down list that says when it is about to open.
class OpeningComboBox : public QComboBox {
  public:
    using QComboBox::QComboBox;
    std::function<void()> on_opening;
    void showPopup() override;
};

class DetectionMatrix;
class JobControl;
class ScanPage;

// The text of a path with break chances after its separators, for a wrapping label (shown text only).
QString breakable_path(const QString& text);

// Lets a drop-down list or number field change its value by the wheel only while it has the keyboard
// focus; otherwise the wheel scrolls what lies under it.
class WheelNeedsFocus : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
void wheel_only_with_focus(QWidget* widget);

// The top of the folder and website views: the title (object name "viewTitle") in row 0 and the line of
// the run's steps in row 1 of `grid`.
QLabel* add_view_heading(QGridLayout* grid, QWidget* view, const QString& title, const QString& steps);

// The upload mode of a folder or website run: only hashes, or unknown files uploaded after one
// confirmation of the whole run (checked at first).
struct UploadModeChoice {
    QButtonGroup* group = nullptr;
    QRadioButton* hash = nullptr;
    QRadioButton* upload = nullptr;
    bool upload_mode() const;
};
// What the upload choice and the safety note below it say about the scanned place.
struct UploadModeTexts {
    QString upload;
    QString upload_tip;
    QString safety;
};
// Adds the two choices and the safety note (wrapped at the frame's width) to `grid` from `row` on, each
// across three columns.
UploadModeChoice add_upload_mode_rows(QGridLayout* grid, int row, QWidget* frame,
                                      const UploadModeTexts& texts);

// The run-control row of the folder and website views: start, "Abbrechen", "Laufdaten öffnen" and
// "Ergebnisse & Upload", then the run's status at the right end.
struct RunControlParts {
    QString start_text;
    QString start_tip;
    const char* start_name;  // object name
    std::function<void()> start;
    std::function<void()> open_run_data;
    std::function<void()> review;
};
struct RunControls {
    QPushButton* start = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* run_data = nullptr;
    QPushButton* review = nullptr;
};
struct RunControlRow {
    QWidget* bar = nullptr;
    RunControls buttons;
    QLabel* status = nullptr;  // "Bereit" until the first refresh
};
// The row as a child of `view`; the buttons' actions live as long as the view. "Abbrechen" stops the
// running run at its next safe point.
RunControlRow run_control_row(QWidget* view, JobControl& job, RunControlParts parts);

// The lower half of the folder and website views, below the page's form: the summary, the line about
// double-clicks, an optional bar (the website view's filters) and the result table, above the detection
// matrix in the page's splitter.
struct ResultsSectionParts {
    QString summary;           // text until the first run
    const char* summary_name;  // object names
    const char* table_name;
    QString activation_hint;
    QWidget* bar = nullptr;
    std::vector<ColumnDef> columns;
    TableOptions table;
};
struct ResultsSection {
    QLabel* summary = nullptr;
    SortableTable* table = nullptr;
    DetectionMatrix* matrix = nullptr;
};
ResultsSection add_results_section(ScanPage* page, ResultsSectionParts parts);

}  // namespace mcd::gui
