#include "gui/views/folder_view.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "gui/rows/descriptions.h"
#include "gui/rows/result_rows.h"
#include "gui/state/app_state.h"
#include "gui/text.h"
#include "gui/views/view_parts.h"
#include "gui/widgets/detection_matrix.h"
#include "gui/widgets/scan_page.h"
#include "gui/widgets/sortable_table.h"
#include "gui/widgets/tool_tip.h"

namespace mcd::gui {

namespace {

constexpr const char* NO_FOLDER_TEXT = "Noch kein Ordner ausgewählt";

}  // namespace

std::vector<ColumnDef> FolderView::columns() {
    return {
        {"status", "Status", 125},
        {"file", "Datei", 165},
        {"path", "Relativer Pfad", 260},
        {"paths", "Pfade", 62, Qt::AlignHCenter},
        {"warnings", "Warnungen", 78, Qt::AlignHCenter},
        {"findings", "Befunde (Firma/Software)", 320},
        {"engines", "Engines", 68, Qt::AlignHCenter},
        {"uploaded", "Upload", 68, Qt::AlignHCenter},
        {"signature", "Signatur", 105},
        {"sha256", "SHA-256 (kurz)", 155},
    };
}

FolderView::FolderView(QWidget* parent, FolderViewActions actions) : BaseView(parent), actions_(actions) {
    setObjectName(QStringLiteral("folderView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 6);
    page_ = new ScanPage(this);
    outer->addWidget(page_);
    QWidget* form = page_->form();
    auto* grid = new QGridLayout(form);
    grid->setContentsMargins(6, 6, 6, 0);
    grid->setColumnStretch(0, 1);
    title_ =
        add_view_heading(grid, form, qs(run_kind_),
                         QStringLiteral("Alle EXE-Dateien rekursiv finden → SHA-256 deduplizieren → "
                                        "bekannte Berichte importieren → nur unbekannte Dateien hochladen"));
    grid->addWidget(build_folder_frame(), 2, 0);
    grid->addWidget(build_controls(), 3, 0);
    grid->addWidget(build_progress(), 4, 0);

    ResultsSectionParts parts{qs(FOLDER_SUMMARY_NONE),
                              "folderSummary",
                              "folderTable",
                              QStringLiteral("Doppelklick auf eine Zeile öffnet den Einzelbericht in der "
                                             "Prüfwerkbank."),
                              nullptr,
                              columns(),
                              {}};
    parts.table.descriptions = FOLDER_TABLE_DESCRIPTIONS;
    parts.table.height = 14;
    parts.table.on_activate = [this](const RowMap& row) { actions_.folder.show_folder_result(row); };
    const ResultsSection section = add_results_section(page_, std::move(parts));
    summary_ = section.summary;
    table_ = section.table;
    matrix_ = section.matrix;

    follow_up_.setSingleShot(true);
    follow_up_.setInterval(0);
    connect(&follow_up_, &QTimer::timeout, this, [this] {
        if (results_pending_ && last_state_ != nullptr) {
            refresh_results(*last_state_);
        } else if (releasing_rows()) {
            // The previous run's rows and matrix lines are freed a slice per step, so that no step of the
            // window's thread frees them all.
            row_cache_.release_retired();
            matrix_->release_retired();
            if (releasing_rows()) {
                follow_up_.start();
            }
        }
    });
}

QWidget* FolderView::build_folder_frame() {
    auto* frame = labelled_frame(QStringLiteral("Ausdrücklich freigegebener Ordner"), 10, page_->form());
    auto* grid = new QGridLayout(frame);
    grid->setColumnStretch(1, 1);
    grid->addWidget(styled_label(QStringLiteral("Ordner:"), frame, Style::FieldName), 0, 0, Qt::AlignLeft);
    // A long path wraps at its separators, at the width of its cell (a fixed 820 px left the cell's
    // extra width to the name column on a wide window).
    folder_label_ = styled_label(qs(NO_FOLDER_TEXT), frame, Style::Meta);
    folder_label_->setWordWrap(true);
    folder_label_->setObjectName(QStringLiteral("folderLabel"));
    grid->addWidget(folder_label_, 0, 1);
    choose_button_ = view_button(QStringLiteral("Ordner wählen"), frame,
                                 QStringLiteral("Genau diesen Ordner und seine echten Unterordner als "
                                                "Prüfumfang wählen."));
    connect(choose_button_, &QPushButton::clicked, this, [this] { actions_.folder.choose_folder(); });
    grid->addWidget(choose_button_, 0, 2);
    grid->addWidget(styled_label(QStringLiteral("Zuletzt:"), frame, Style::FieldName), 1, 0, Qt::AlignLeft);
    auto* recent = new OpeningComboBox(frame);
    recent->on_opening = [this] {
        if (on_recent_opening_) {
            on_recent_opening_();
        }
    };
    recent_list_ = recent;
    recent_list_->setObjectName(QStringLiteral("recentFolders"));
    recent_list_->setEditable(false);
    // Long remembered paths must not make the form wider than the window.
    recent_list_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    recent_list_->setMinimumContentsLength(20);
    wheel_only_with_focus(recent_list_);
    connect(recent_list_, &QComboBox::activated, this, [this](int index) {
        actions_.folder.select_recent_folder(to_utf8(recent_list_->itemText(index)));
    });
    grid->addWidget(recent_list_, 1, 1, 1, 2);

    mode_ = add_upload_mode_rows(
        grid, 2, frame,
        {
            .upload = QStringLiteral(
                "Unbekannte eigene EXE-Dateien nach einer Sammelbestätigung automatisch hochladen"),
            .upload_tip =
                QStringLiteral("Vor dem Start wird der konkrete Ordner einmal vollständig bestätigt."),
            .safety = QStringLiteral(
                "Sicherheit: Nur Dateien mit Endung .exe. Verknüpfte Dateien, Symlinks und "
                "Verzeichnis-Junctions werden nicht verfolgt. Identische SHA-256 werden nur einmal "
                "abgefragt oder hochgeladen."),
        });
    return frame;
}

QWidget* FolderView::build_controls() {
    RunControlParts parts{
        .start_text = QStringLiteral("Ordnerlauf starten"),
        .start_tip = QStringLiteral("Den rekursiven, fortsetzbaren Ordnerlauf starten."),
        .start_name = "folderStart",
        .start = [this] { start_pressed(); },
        .open_run_data = [this] { actions_.folder.open_folder_run_data(); },
        .review = [this] { actions_.review.open_upload_review(REVIEW_FOLDER, ""); },
    };
    const RunControlRow row = run_control_row(page_->form(), actions_.job, std::move(parts));
    controls_ = row.buttons;
    status_ = row.status;
    resume_ =
        view_button(QStringLiteral("Fortsetzen"), row.bar,
                    QStringLiteral("Den unterbrochenen Ordnerlauf an der gespeicherten Stelle fortsetzen, "
                                   "mit der Upload-Wahl, mit der er begonnen wurde."),
                    Style::Button);
    resume_->setObjectName(QStringLiteral("folderResume"));
    resume_->setVisible(false);
    connect(resume_, &QPushButton::clicked, this, [this] { actions_.folder.resume_folder_run(); });
    if (auto* layout = qobject_cast<QHBoxLayout*>(row.bar->layout())) {
        layout->insertWidget(2, resume_);  // beside the start button
    }
    return row.bar;
}

void FolderView::show_unfinished(const AppState& state) {
    const auto& unfinished = state.unfinished_folder_run;
    const bool offered =
        unfinished && !running_ && run_kind_ == FOLDER_RUN_KIND && state.selected_folder == unfinished->root;
    resume_->setVisible(offered);
    if (!offered) {
        if (!unfinished) {
            unfinished_shown_.clear();
        }
        return;
    }
    const std::string key = unfinished->root.string() + (unfinished->allow_upload ? "|upload" : "|hash");
    if (key != unfinished_shown_) {
        // Once per run, so the user may still change the choice for a new start.
        unfinished_shown_ = key;
        (unfinished->allow_upload ? mode_.upload : mode_.hash)->setChecked(true);
    }
}

QWidget* FolderView::build_progress() {
    auto* panel = new QWidget(page_->form());
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    progress_line_ = styled_label({}, panel, Style::Safety, "folderProgress");
    progress_line_->setWordWrap(true);
    column->addWidget(progress_line_);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 6, 0, 0);
    pending_only_ = new QCheckBox(QStringLiteral("Nur noch zu sendende (unbekannt) anzeigen"), panel);
    connect(pending_only_, &QCheckBox::toggled, this, [this] {
        if (last_state_ != nullptr) {
            refresh(*last_state_);
        }
    });
    row->addWidget(pending_only_);
    row->addSpacing(8);
    progress_bar_ = percent_bar(panel);
    row->addWidget(progress_bar_, 1);
    column->addLayout(row);
    return panel;
}

bool FolderView::upload_mode() const {
    return mode_.upload_mode();
}

void FolderView::start_pressed() {
    if (run_kind_ == WINDOWS_RUN_KIND) {
        actions_.windows.start_windows_scan();
    } else {
        actions_.folder.start_folder_run(upload_mode());
    }
}

void FolderView::set_run_kind(const std::string& run_kind) {
    run_kind_ = run_kind;
    title_->setText(qs(run_kind_));
    set_folder_running(running_);
}

void FolderView::set_folder_running(bool running) {
    running_ = running;
    controls_.start->setEnabled(!running);
    controls_.start->setText(qs(run_kind_ + (running ? " läuft" : " starten")));
    // Choosing another folder would empty the running run's records.
    choose_button_->setEnabled(!running);
    recent_list_->setEnabled(!running);
}

void FolderView::show_recent(const std::vector<std::string>& folders) {
    if (folders == recent_shown_) {
        return;
    }
    recent_shown_ = folders;
    const QSignalBlocker block(recent_list_);
    recent_list_->clear();
    for (const std::string& folder : folders) {
        recent_list_->addItem(qs(folder));
    }
    recent_list_->setCurrentIndex(-1);
}

void FolderView::refresh(const AppState& state) {
    folder_label_->setText(state.selected_folder ? breakable_path(qs(state.selected_folder->string()))
                                                 : qs(NO_FOLDER_TEXT));
    show_recent(actions_.folder.recent_folders());
    std::size_t pending = 0;
    std::size_t uploaded = 0;
    for (const auto& record : state.folder_records) {
        pending += static_cast<std::size_t>(record.status == core::RecordStatus::unknown);
        uploaded += static_cast<std::size_t>(record.uploaded);
    }
    const ShownRun run = shown_run(state, JOB_VIEW_FOLDER);
    status_->setText(qs(run.status));
    progress_line_->setText(
        qs(fmt::format("{} | {} % | ETA: {} | Ende: {} | noch unbekannt: {} | hochgeladen: {}", run.status,
                       run.progress, run.eta, run.end_time, pending, uploaded)));
    progress_bar_->setValue(std::clamp(run.progress, 0, 100));
    summary_->setText(qs(state.folder_summary));
    show_unfinished(state);
    refresh_results(state);
}

bool FolderView::releasing_rows() const {
    return row_cache_.releasing() || matrix_->releasing();
}

void FolderView::refresh_results(const AppState& state) {
    // A large record list that arrived at once (a restored run) is shown in slices, each a step of the
    // window's thread of its own.
    last_state_ = &state;
    table_->set_shared_rows(row_cache_.rows(state, pending_only_->isChecked(), ROW_SLICE));
    const bool matrix_done = matrix_->refresh(state.folder_records, MATRIX_SLICE, &state.folder_changes);
    results_pending_ = !row_cache_.complete() || !matrix_done;
    if (results_pending_ || releasing_rows()) {
        follow_up_.start();
    }
}

}  // namespace mcd::gui
