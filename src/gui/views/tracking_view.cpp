#include "gui/views/tracking_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include <fmt/format.h>

#include "core/support/time_text.h"
#include "gui/commands/tracking_commands.h"
#include "gui/main_window_crash.h"
#include "gui/rows/tracking_rows.h"
#include "gui/state/app_state.h"
#include "gui/text.h"
#include "gui/views/view_parts.h"
#include "gui/widgets/sortable_table.h"
#include "gui/widgets/tracking_timeline.h"

namespace mcd::gui {

namespace {

const DescriptionMap TRACKING_DESCRIPTIONS = {
    {"state",
     "Wo die Meldung steht: erkannt, vorbereitet (Text oder Entwurf erstellt), gesendet, keine Reaktion "
     "(seit 14 Tagen gesendet und weiterhin erkannt), bereinigt oder erneut erkannt."},
    {"file", "Die gemeldete Datei, wie sie im Ordner oder auf der Webseite heißt."},
    {"engine", "Die Prüfsoftware, die die Datei erkannt hat."},
    {"vendor", "Der Hersteller, an den die Meldung geht."},
    {"sent", "Wann und auf welchem Weg die Meldung abgeschickt wurde, mit der Ticketnummer des Herstellers."},
    {"days_sent", "Tage seit dem Versand, solange die Erkennung besteht."},
    {"days_cleared", "Tage vom Versand bis zu der Analyse, die die Datei ohne Erkennung zeigte."},
    {"detection", "Der Name der Erkennung, als sie zuerst gesehen wurde."},
    {"sha256", "Die ersten 16 Zeichen des SHA-256 der Datei."},
};

std::string cell(const RowMap& row, const char* key) {
    const auto found = row.find(key);
    return found == row.end() ? std::string() : found->second;
}

std::string summary_text(const TrackingSnapshot& snapshot) {
    std::size_t entries = 0;
    for (const core::TrackedFile& file : snapshot.files) {
        entries += file.entries.size();
    }
    if (entries == 0) {
        return "Noch keine Erkennung verfolgt. Jede Prüfung, jeder Ordner- und Webseitenlauf trägt neue "
               "Funde hier ein.";
    }
    std::string text = fmt::format("{} verfolgte Funde in {} Dateien", entries, snapshot.files.size());
    for (const StateCount& count : state_counts(snapshot.files)) {
        if (count.count > 0) {
            text += fmt::format(" · {}: {}", count.state, count.count);
        }
    }
    return text;
}

std::string clearing_text(const TrackingSnapshot& snapshot) {
    std::string text;
    if (snapshot.due > 0) {
        text = fmt::format("Jetzt fällig: {} Dateien.", snapshot.due);
    } else if (snapshot.next_due) {
        text = "Nächste Nachprüfung fällig am " +
               support::format_local(*snapshot.next_due, "%d.%m.%Y, %H:%M") + ".";
    } else {
        text = "Keine gesendete Meldung offen.";
    }
    if (!snapshot.clearing.empty()) {
        text += " Tage bis zur Bereinigung (Median):";
        bool first = true;
        for (const core::VendorClearing& vendor : snapshot.clearing) {
            text += fmt::format("{} {} {} ({})", first ? "" : ";", vendor.vendor,
                                core::days_text(vendor.median_days), vendor.cleared);
            first = false;
        }
        text += '.';
    }
    return text;
}

}  // namespace

TrackingView::TrackingView(QWidget* parent, TrackingActions& actions) : BaseView(parent), actions_(actions) {
    setObjectName(QStringLiteral("trackingView"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setColumnStretch(0, 1);
    add_view_heading(grid, this, QStringLiteral("Meldungen verfolgen"),
                     QStringLiteral("Erkannt → Meldetext vorbereitet → selbst gesendet → nachgeprüft → "
                                    "bereinigt"));
    summary_ = styled_label({}, this, Style::Summary, "trackingSummary");
    summary_->setWordWrap(true);
    grid->addWidget(summary_, 2, 0);
    clearing_ = styled_label({}, this, Style::Meta, "trackingClearing");
    clearing_->setWordWrap(true);
    grid->addWidget(clearing_, 3, 0);
    grid->addWidget(build_actions(this), 4, 0);

    recheck_ = plain_label({}, this, "recheckResult");
    recheck_->setWordWrap(true);
    recheck_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(recheck_, 5, 0);

    TableOptions options;
    options.descriptions = TRACKING_DESCRIPTIONS;
    options.height = 4;  // the least it shows; the table takes the height the view has to spare
    table_ = new SortableTable(this,
                               {{"state", "Stand", 130},
                                {"file", "Datei", 130},
                                {"engine", "Engine", 110},
                                {"vendor", "Hersteller", 105},
                                {"sent", "Gesendet", 190},
                                {"days_sent", "Seit Versand", 118, Qt::AlignHCenter},
                                {"days_cleared", "Bis bereinigt", 118, Qt::AlignHCenter},
                                {"detection", "Erkennung", 180},
                                {"sha256", "SHA-256 (kurz)", 150}},
                               std::move(options));
    table_->setObjectName(QStringLiteral("trackingTable"));
    connect(table_->tree()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            guarded([this] { show_selected_timeline(); }, "der Meldungsauswahl"));
    grid->addWidget(table_, 6, 0);
    grid->setRowStretch(6, 1);

    timeline_title_ = styled_label(QStringLiteral("Verlauf: eine Zeile wählen, um die Antworten zu dieser "
                                                  "Datei je Tag zu sehen."),
                                   this, Style::Section, "timelineTitle");
    timeline_title_->setContentsMargins(0, 4, 0, 0);
    grid->addWidget(timeline_title_, 7, 0);
    timeline_ = new TrackingTimeline(this);
    grid->addWidget(timeline_, 8, 0);
}

bool TrackingView::hasHeightForWidth() const {
    // The wrapped lines take their height inside the view; the page gives the view the window's height
    // (and scrolls only below the view's minimum) instead of the height the table would like.
    return false;
}

QWidget* TrackingView::build_actions(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("trackingActions"));
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 6, 0, 4);
    auto* row = new QHBoxLayout;
    action_row_ = row;
    mark_sent_ = action_button(
        QStringLiteral("Als gesendet markieren…"), bar, "markSentButton",
        [this] { actions_.mark_sent(table_->selected_row()); },
        QStringLiteral("Festhalten, dass die Meldung der gewählten Zeile abgeschickt wurde: Tag, Weg, "
                       "Ticketnummer."));
    recheck_button_ = action_button(
        QStringLiteral("Jetzt nachprüfen"), bar, "recheckButton", [this] { actions_.recheck_now(); },
        QStringLiteral("Fällige gesendete Meldungen bei VirusTotal nachsehen (höchstens 20 Anfragen; "
                       "zählt zum Tageskontingent)."),
        Style::Primary);
    cancel_ = action_button(
        QStringLiteral("Abbrechen"), bar, "recheckCancelButton", [this] { actions_.cancel_recheck(); },
        QStringLiteral("Die laufende Nachprüfung nach der aktuellen Anfrage beenden."));
    row->addWidget(mark_sent_);
    row->addWidget(recheck_button_);
    row->addWidget(cancel_);
    action_insert_at_ = row->count();
    row->addSpacing(12);
    progress_ = percent_bar(bar);
    progress_->setObjectName(QStringLiteral("recheckProgress"));
    row->addWidget(progress_, 1);
    row->addSpacing(12);
    status_ = plain_label(QString::fromUtf8(RUN_STATUS_READY), bar, "trackingStatus");
    row->addWidget(status_);
    column->addLayout(row);
    return bar;
}

void TrackingView::add_action(QPushButton* button) {
    button->setParent(action_row_->parentWidget());
    action_row_->insertWidget(action_insert_at_++, button);
}

void TrackingView::refresh(const AppState& state) {
    snapshot_ = actions_.tracking_snapshot();
    summary_->setText(qs(snapshot_.problem.empty() ? summary_text(snapshot_) : snapshot_.problem));
    clearing_->setText(qs(clearing_text(snapshot_)));
    const ShownRun run = shown_run(state, TRACKING_VIEW);
    const bool rechecking = actions_.job_running() && state.job_view == TRACKING_VIEW;
    status_->setText(qs(run.status));
    progress_->setValue(std::clamp(run.progress, 0, 100));
    recheck_button_->setEnabled(!actions_.job_running());
    cancel_->setEnabled(rechecking);
    // The message and the first lines; all of them are in the activity log.
    std::string result = snapshot_.recheck_message;
    const std::size_t shown = std::min<std::size_t>(snapshot_.recheck_lines.size(), RECHECK_LINES_SHOWN);
    for (std::size_t i = 0; i < shown; ++i) {
        result += "\n" + snapshot_.recheck_lines[i];
    }
    if (snapshot_.recheck_lines.size() > shown) {
        result += fmt::format("\n… und {} weitere; alle Zeilen stehen in der Ansicht „Automatik“.",
                              snapshot_.recheck_lines.size() - shown);
    }
    recheck_->setText(qs(result));
    recheck_->setVisible(!result.empty());
    RowList rows = tracking_rows(snapshot_.files, snapshot_.now);
    if (rows != shown_rows_) {
        shown_rows_ = rows;
        table_->set_rows(std::move(rows));
        timeline_sha_.clear();  // the file's answers may have grown
    }
    show_selected_timeline();
}

void TrackingView::show_selected_timeline() {
    const std::optional<RowMap> row = table_->selected_row();
    const std::string sha = row ? cell(*row, "sha256_full") : std::string();
    if (!sha.empty() && sha == timeline_sha_) {
        return;
    }
    const auto found = std::find_if(snapshot_.files.begin(), snapshot_.files.end(),
                                    [&](const core::TrackedFile& file) { return file.sha256 == sha; });
    if (found == snapshot_.files.end()) {
        timeline_sha_.clear();
        timeline_title_->setText(
            QStringLiteral("Verlauf: eine Zeile wählen, um die Antworten zu dieser Datei je Tag zu sehen."));
        timeline_->show_timeline({});
        return;
    }
    timeline_sha_ = sha;
    const std::string& name = found->display_name.empty() ? found->sha256 : found->display_name;
    timeline_title_->setText(qs("Verlauf: " + name + " (Antworten je Tag und Engine)"));
    timeline_->show_timeline(timeline_of(*found));
}

}  // namespace mcd::gui
