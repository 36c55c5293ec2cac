#include "gui/views/automation_view.h"

#include <QButtonGroup>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "gui/main_window_crash.h"
#include "gui/state/app_state.h"
#include "gui/text.h"
#include "gui/views/view_parts.h"
#include "gui/widgets/tool_tip.h"

namespace mcd::gui {

namespace {

constexpr const char* NO_RUN_YET =
    "Noch kein Lauf gestartet. Der API-Schlüssel wird ausschließlich aus der Windows-Umgebung gelesen.";

}  // namespace

AutomationView::AutomationView(QWidget* parent, FileActions& files, JobControl& job)
    : BaseView(parent), files_(files), job_(job), full_mode_(files_.full_auto_upload_enabled()) {
    setObjectName(QStringLiteral("automationView"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 0, 6, 0);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(6, 1);
    grid->addWidget(styled_label(QStringLiteral("Automatiklauf"), this, Style::Hero), 0, 0, Qt::AlignLeft);
    grid->addWidget(styled_label(QStringLiteral("Hash prüfen → Bericht abrufen → Neuanalyse → Warten → "
                                                "Ergebnis aktualisieren"),
                                 this, Style::Summary),
                    1, 0, Qt::AlignLeft);
    grid->addWidget(build_file_frame(), 2, 0);

    auto* steps_frame = new QGroupBox(QStringLiteral("Ablauf"), this);
    auto* steps_layout = new QVBoxLayout(steps_frame);
    steps_layout->setContentsMargins(10, 10, 10, 10);
    auto* steps =
        new QLabel(QStringLiteral("1. SHA-256 lokal berechnen\n2. Vorhandenen Bericht ohne Upload prüfen\n"
                                  "3. Je nach Fund und Modus neu analysieren oder hochladen\n"
                                  "4. API-Kontingent schonen und auf Abschluss warten\n"
                                  "5. Bericht aktualisieren und Meldeunterlagen vorbereiten"),
                   steps_frame);
    steps->setTextFormat(Qt::PlainText);
    steps_layout->addWidget(steps, 0, Qt::AlignLeft);
    grid->addWidget(steps_frame, 3, 0);
    grid->addWidget(build_controls(), 4, 0);

    progress_ = percent_bar(this);
    progress_->setObjectName(QStringLiteral("automationProgress"));
    grid->addWidget(progress_, 5, 0);

    const auto [log_frame, log_layout] = framed_grid(QStringLiteral("Aktueller Automatiklauf"), 6, this);
    log_ = new QPlainTextEdit(log_frame);
    log_->setObjectName(QStringLiteral("automationLog"));
    log_->setReadOnly(true);
    log_->setWordWrapMode(QTextOption::WordWrap);
    QFont mono(QStringLiteral("Consolas"), 10);
    mono.setStyleHint(QFont::Monospace);
    log_->setFont(mono);
    // Sixteen lines when there is room (its row takes the height that is left); on a low window it keeps
    // six, so the page above it does not have to scroll.
    log_->setMinimumHeight(log_->fontMetrics().lineSpacing() * 6 + 12);
    log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log_layout->addWidget(log_, 0, 0);
    grid->addWidget(log_frame, 6, 0);
    set_mode(full_mode_);
}

QWidget* AutomationView::build_file_frame() {
    const auto [frame, grid] = framed_grid(QStringLiteral("Datei und Sicherheit"), 10, this);
    grid->setColumnStretch(1, 1);
    grid->addWidget(styled_label(QStringLiteral("Datei:"), frame, Style::FieldName), 0, 0, Qt::AlignLeft);
    file_ = plain_label({}, frame, "automationFileLabel");
    file_->setContentsMargins(8, 0, 8, 0);
    grid->addWidget(file_, 0, 1);
    grid->addWidget(action_button(QStringLiteral("Datei wählen"), frame, "automationChooseButton",
                                  [this] { files_.choose_file(); }),
                    0, 2);
    safe_radio_ = new QRadioButton(
        QStringLiteral("Sicherer Modus: unbekannte Datei stoppen und einmalig nachfragen"), frame);
    safe_radio_->setObjectName(QStringLiteral("safeModeRadio"));
    new ToolTip(
        safe_radio_,
        QStringLiteral("Ein Upload wird erst nach einer Bestätigung für den konkreten Lauf erlaubt."));
    full_radio_ =
        new QRadioButton(QStringLiteral("Vollautomatik für eigene Dateien: unbekannte Datei ohne erneute "
                                        "Rückfrage hochladen"),
                         frame);
    full_radio_->setObjectName(QStringLiteral("fullModeRadio"));
    new ToolTip(full_radio_,
                QStringLiteral("Speichert die Freigabe und lädt unbekannte eigene Dateien in künftigen "
                               "Automatikläufen ohne Einzelabfrage hoch."));
    auto* group = new QButtonGroup(frame);
    group->addButton(safe_radio_);
    group->addButton(full_radio_);
    // Only a click by the user counts as a mode change; set_mode moves the radios silently.
    connect(safe_radio_, &QRadioButton::clicked, this,
            guarded([this] { mode_changed(false); }, "dem Modusschalter"));
    connect(full_radio_, &QRadioButton::clicked, this,
            guarded([this] { mode_changed(true); }, "dem Modusschalter"));
    grid->addWidget(safe_radio_, 1, 0, 1, 3, Qt::AlignLeft);
    grid->addWidget(full_radio_, 2, 0, 1, 3, Qt::AlignLeft);
    mode_note_ = styled_label({}, frame, Style::Safety, "modeNote");
    mode_note_->setWordWrap(true);
    mode_note_->setMaximumWidth(940);
    // No alignment in the cell: an aligned wrapping label gets its one-line height and loses its lines.
    grid->addWidget(mode_note_, 3, 0, 1, 3);
    grid->addWidget(
        styled_label(QStringLiteral("Kein Hersteller-Versand erfolgt automatisch."), frame, Style::Safety), 4,
        0, 1, 3, Qt::AlignLeft);
    return frame;
}

QWidget* AutomationView::build_controls() {
    auto* controls = new QWidget(this);
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(8);
    // The mode is read at the moment of the click: safe starts without upload, full with the saved mode.
    start_ = action_button(
        QStringLiteral("Automatiklauf starten"), controls, "automationStartButton",
        [this] { files_.start_automatic(full_mode_, full_mode_); },
        QStringLiteral("Den vollständigen Ablauf im Hintergrund starten."), Style::Primary);
    row->addWidget(start_);
    row->addWidget(action_button(
        QStringLiteral("Abbrechen"), controls, "automationCancelButton", [this] { job_.cancel(); },
        QStringLiteral("Den laufenden Vorgang am nächsten sicheren Punkt stoppen.")));
    row->addStretch(1);
    status_ = styled_label(QString::fromUtf8(RUN_STATUS_READY), controls, Style::Good, "automationStatus");
    row->addWidget(status_);
    return controls;
}

void AutomationView::set_mode(bool full) {
    full_mode_ = full;
    safe_radio_->setChecked(!full);
    full_radio_->setChecked(full);
    mode_note_->setText(
        full ? QStringLiteral("Aktiv: Ist der Hash unbekannt, wird die ausgewählte eigene Datei "
                              "automatisch an VirusTotal übertragen.")
             : QStringLiteral("Aktiv: Hash-Abfragen und Neuanalysen bekannter Dateien laufen "
                              "automatisch; ein Upload braucht eine Einzelbestätigung."));
}

void AutomationView::mode_changed(bool requested_full) {
    // The controller may ask, or fail to save: the radios show the mode it reports back.
    set_mode(files_.set_full_auto_upload(requested_full));
}

void AutomationView::refresh(const AppState& state) {
    if (full_mode_ != files_.full_auto_upload_enabled()) {
        set_mode(files_.full_auto_upload_enabled());
    }
    file_->setText(qs(state.file_name()));
    const ShownRun run = shown_run(state, JOB_VIEW_FILE);
    status_->setText(qs(run.status));
    progress_->setValue(std::clamp(run.progress, 0, 100));
    QString text;
    if (state.activity.empty()) {
        text = QString::fromUtf8(NO_RUN_YET) + QLatin1Char('\n');
    } else {
        const std::size_t first =
            state.activity.size() > AUTOMATION_LOG_LINES ? state.activity.size() - AUTOMATION_LOG_LINES : 0;
        for (std::size_t i = first; i < state.activity.size(); ++i) {
            text += qs(state.activity[i]) + QLatin1Char('\n');
        }
    }
    if (log_->toPlainText() != text) {
        log_->setPlainText(text);
    }
    log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
}

}  // namespace mcd::gui
