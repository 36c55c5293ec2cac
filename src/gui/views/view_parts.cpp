#include "gui/views/view_parts.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <utility>

#include "gui/main_window_crash.h"
#include "gui/state/api_key.h"
#include "gui/state/app_state.h"
#include "gui/state/job_control.h"
#include "gui/text.h"
#include "gui/widgets/detection_matrix.h"
#include "gui/widgets/scan_page.h"
#include "gui/widgets/tool_tip.h"

namespace mcd::gui {

namespace {

// The ids of the upload choices in their button group.
constexpr int HASH_MODE = 0;
constexpr int UPLOAD_MODE = 1;

}  // namespace

QLabel* styled_label(const QString& text, QWidget* parent, Style style, const char* object_name,
                     int wrap_width) {
    auto* label = new QLabel(text, parent);
    // Without this Qt guesses the format, and a text that contains something like "<b>" would lose
    // its brackets and be shown as markup.
    label->setTextFormat(Qt::PlainText);
    if (object_name != nullptr) {
        label->setObjectName(QString::fromLatin1(object_name));
    }
    set_style(label, style);
    // A width of 0 keeps the label on one line unless the caller turns wrapping on; 300 would let
    // it grow to 300 pixels and then break its lines.
    if (wrap_width > 0) {
        label->setWordWrap(true);
        label->setMaximumWidth(wrap_width);
    }
    return label;
}

void show_key_status(QLabel* label, const AppState& state) {
    label->setText(qs(state.api_status));
    const Style wanted = api_key_usable(state) ? Style::Good : Style::Warning;
    if (!has_style(label, wanted)) {
        set_style(label, wanted);
    }
}

QLabel* plain_label(const QString& text, QWidget* parent, const char* object_name) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (object_name != nullptr) {
        label->setObjectName(QString::fromLatin1(object_name));
    }
    return label;
}

QPushButton* action_button(const QString& text, QWidget* parent, const char* object_name,
                           std::function<void()> action, const QString& tip, Style style) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(object_name));
    set_style(button, style);
    // The button is sender and context at once, so the connection and the action moved into it end
    // with the button.
    QObject::connect(button, &QPushButton::clicked, button, guarded(std::move(action), "einer Schaltfläche"));
    if (!tip.isEmpty()) {
        new ToolTip(button, tip);
    }
    return button;
}

QPushButton* view_button(const QString& text, QWidget* parent, const QString& tip, Style style) {
    auto* button = new QPushButton(text, parent);
    set_style(button, style);
    if (!tip.isEmpty()) {
        new ToolTip(button, tip);
    }
    return button;
}

QGroupBox* labelled_frame(const QString& title, int padding, QWidget* parent) {
    auto* frame = new QGroupBox(title, parent);
    frame->setContentsMargins(padding, padding, padding, padding);
    return frame;
}

FramedGrid framed_grid(const QString& title, int padding, QWidget* parent) {
    FramedGrid framed;
    framed.frame = new QGroupBox(title, parent);
    // Constructing the grid with the frame installs it as the frame's layout, so widgets added to
    // it become children of the frame.
    framed.grid = new QGridLayout(framed.frame);
    framed.grid->setContentsMargins(padding, padding, padding, padding);
    return framed;
}

QProgressBar* percent_bar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    // QProgressBar ignores a value outside its range: setting 101 would leave the bar where it
    // was, so callers have to clamp first.
    bar->setRange(0, 100);
    bar->setTextVisible(false);
    return bar;
}

void OpeningComboBox::showPopup() {
    if (on_opening) {
        on_opening();
    }
    // The callback has already run here, so a list it has just refilled opens with the new
    // entries.
    QComboBox::showPopup();
}

QLabel* add_view_heading(QGridLayout* grid, QWidget* view, const QString& title, const QString& steps) {
    auto* heading = styled_label(title, view, Style::Hero, "viewTitle");
    grid->addWidget(heading, 0, 0, Qt::AlignLeft);
    // The steps wrap on a narrow window instead of pushing the page wider than the window.
    auto* flow = styled_label(steps, view, Style::Summary, "viewSteps");
    flow->setWordWrap(true);
    flow->setContentsMargins(0, 3, 0, 8);
    grid->addWidget(flow, 1, 0);
    return heading;
}

QString breakable_path(const QString& text) {
    // A zero-width space after each separator lets a wrapping label break a long path there.
    QString shown;
    shown.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        shown += c;
        if (c == QLatin1Char('/') || c == QLatin1Char('\\')) {
            shown += QChar(0x200B);
        }
    }
    return shown;
}

bool WheelNeedsFocus::eventFilter(QObject* watched, QEvent* event) {
    // Scrolling the page over a drop-down list must not pick another entry: only a list that has the
    // keyboard focus takes the wheel; otherwise the wheel goes on to the page.
    if (event->type() == QEvent::Wheel) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && !widget->hasFocus()) {
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void wheel_only_with_focus(QWidget* widget) {
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->installEventFilter(new WheelNeedsFocus(widget));
}

bool UploadModeChoice::upload_mode() const {
    // checkedId returns -1 while no button is checked, which counts as hash-only. The group is
    // null until add_upload_mode_rows has filled the struct, so this must not be asked earlier.
    return group->checkedId() == UPLOAD_MODE;
}

// Takes three rows from `row` on: with row 1 the choices land in rows 1 and 2 and the safety note
// in row 3.
UploadModeChoice add_upload_mode_rows(QGridLayout* grid, int row, QWidget* frame,
                                      const UploadModeTexts& texts) {
    UploadModeChoice choice;
    choice.group = new QButtonGroup(frame);
    choice.hash =
        new QRadioButton(QStringLiteral("Nur Hashes prüfen; unbekannte Dateien nicht hochladen"), frame);
    new ToolTip(choice.hash,
                QStringLiteral("Es werden ausschließlich SHA-256-Werte an VirusTotal übermittelt."));
    choice.upload = new QRadioButton(texts.upload, frame);
    new ToolTip(choice.upload, texts.upload_tip);
    choice.group->addButton(choice.hash, HASH_MODE);
    choice.group->addButton(choice.upload, UPLOAD_MODE);
    // The group is exclusive, so this also keeps the hash choice unchecked, and upload_mode()
    // starts out true.
    choice.upload->setChecked(true);
    grid->addWidget(choice.hash, row, 0, 1, 3, Qt::AlignLeft);
    grid->addWidget(choice.upload, row + 1, 0, 1, 3, Qt::AlignLeft);
    // Wrapped at the frame's width, however wide the window is: a fixed width cut its last line off.
    QLabel* safety = styled_label(texts.safety, frame, Style::Safety);
    safety->setWordWrap(true);
    // Added without an alignment, unlike the two choices: the label has to fill the three columns
    // for its line breaks to follow the frame's width.
    grid->addWidget(safety, row + 2, 0, 1, 3);
    return choice;
}

RunControlRow run_control_row(QWidget* view, JobControl& job, RunControlParts parts) {
    RunControlRow controls;
    controls.bar = new QWidget(view);
    auto* row = new QHBoxLayout(controls.bar);
    row->setContentsMargins(6, 8, 6, 8);
    const auto button = [&](const QString& text, const QString& tip, Style style,
                            std::function<void()> action) {
        QPushButton* made = view_button(text, controls.bar, tip, style);
        QObject::connect(made, &QPushButton::clicked, view, std::move(action));
        row->addWidget(made);
        row->addSpacing(8);
        return made;
    };
    RunControls& buttons = controls.buttons;
    buttons.start = button(parts.start_text, parts.start_tip, Style::Primary, std::move(parts.start));
    buttons.start->setObjectName(QString::fromLatin1(parts.start_name));
    buttons.cancel =
        button(QStringLiteral("Abbrechen"),
               QStringLiteral("Am nächsten sicheren Punkt abbrechen; der Status bleibt erhalten."),
               Style::Button, [&job] { job.cancel(); });
    buttons.run_data = button(QStringLiteral("Laufdaten öffnen"),
                              QStringLiteral("Fortsetzbare JSON-Laufstände im lokalen Datenordner öffnen."),
                              Style::Button, std::move(parts.open_run_data));
    buttons.review =
        button(QStringLiteral("Ergebnisse && Upload"), {}, Style::Button, std::move(parts.review));
    // The status takes the rest of the row at its right end and wraps when a long one does not fit.
    controls.status = styled_label(qs(RUN_STATUS_READY), controls.bar, Style::Good);
    controls.status->setWordWrap(true);
    controls.status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(controls.status, 1);
    return controls;
}

ResultsSection add_results_section(ScanPage* page, ResultsSectionParts parts) {
    ResultsSection section;
    // Below the form, above the matrix: the summary, the line about double-clicks, an optional bar and the
    // table, which takes the height that is left.
    auto* results = new QWidget(page);
    results->setObjectName(QStringLiteral("resultsPart"));
    auto* column = new QVBoxLayout(results);
    column->setContentsMargins(6, 0, 6, 0);
    column->setSpacing(4);
    // A heading and the summary as plain text in the window's text colour: the summary is what the run
    // found, and a grey framed box made it look like a switched-off field.
    auto* summary_box = new QWidget(results);
    summary_box->setObjectName(QStringLiteral("summaryBox"));
    auto* summary_layout = new QVBoxLayout(summary_box);
    summary_layout->setContentsMargins(0, 4, 0, 2);
    summary_layout->setSpacing(2);
    summary_layout->addWidget(styled_label(QStringLiteral("Zusammenfassung"), summary_box, Style::FieldName));
    section.summary = plain_label(parts.summary, summary_box, parts.summary_name);
    section.summary->setWordWrap(true);
    section.summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary_layout->addWidget(section.summary);
    column->addWidget(summary_box);
    auto* hint = styled_label(parts.activation_hint, results, Style::Safety);
    hint->setWordWrap(true);
    column->addWidget(hint);
    if (parts.bar != nullptr) {
        column->addWidget(parts.bar);
    }
    section.table = new SortableTable(results, parts.columns, std::move(parts.table));
    section.table->setObjectName(QString::fromLatin1(parts.table_name));
    column->addWidget(section.table, 1);
    // The splitter's handle keeps table and matrix apart; the matrix needs no space of its own above it.
    section.matrix = new DetectionMatrix(page);
    auto* matrix_holder = new QWidget(page);
    matrix_holder->setObjectName(QStringLiteral("matrixPart"));
    auto* matrix_column = new QVBoxLayout(matrix_holder);
    matrix_column->setContentsMargins(6, 0, 6, 0);
    matrix_column->addWidget(section.matrix);
    page->set_results(results, matrix_holder);
    return section;
}

}  // namespace mcd::gui
