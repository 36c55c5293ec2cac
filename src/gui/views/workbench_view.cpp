#include "gui/views/workbench_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <fmt/format.h>

#include "gui/rows/descriptions.h"
#include "gui/rows/result_rows.h"
#include "gui/state/app_state.h"
#include "gui/text.h"
#include "gui/views/view_parts.h"
#include "gui/widgets/sortable_table.h"

namespace mcd::gui {

WorkbenchView::WorkbenchView(QWidget* parent, FileActions& files, ReportActions& reports)
    : BaseView(parent), files_(files), reports_(reports) {
    setObjectName(QStringLiteral("workbenchView"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(2, 1);

    auto* file_bar = new QWidget(this);
    auto* file_row = new QHBoxLayout(file_bar);
    file_row->setContentsMargins(4, 5, 4, 5);
    file_ = styled_label({}, file_bar, Style::HeroSmall, "fileLabel");
    file_row->addWidget(file_);
    api_ = styled_label({}, file_bar, Style::Good, "apiLabel");
    api_->setContentsMargins(20, 0, 20, 0);
    file_row->addWidget(api_);
    file_row->addStretch(1);
    file_row->addWidget(styled_label(QStringLiteral("Standard: nur Hashabfrage; Upload nur nach Rückfrage."),
                                     file_bar, Style::Info));
    grid->addWidget(file_bar, 0, 0);

    auto* heading = new QWidget(this);
    auto* heading_row = new QHBoxLayout(heading);
    heading_row->setContentsMargins(4, 5, 4, 5);
    summary_ = styled_label({}, heading, Style::Summary, "summaryLabel");
    heading_row->addWidget(summary_);
    heading_row->addStretch(1);
    heading_row->addWidget(action_button(
        QStringLiteral("Neuanalyse anfordern"), heading, "reanalyseButton",
        [this] { files_.start_automatic(std::nullopt, false); },
        QStringLiteral("Den vollständigen sicheren Automatiklauf starten."), Style::Primary));
    grid->addWidget(heading, 1, 0);

    TableOptions options;
    options.descriptions = TABLE_DESCRIPTIONS;
    options.on_activate = [this](const RowMap& row) { reports_.show_row_details(row); };
    options.height = 17;
    options.multi_select = true;
    table_ = new SortableTable(this,
                               {{"engine", "Hersteller", 180},
                                {"result", "Erkennung", 350},
                                {"category_de", "Kategorie", 135},
                                {"version", "Engine-Version", 150},
                                {"update", "Letzte Analyse", 140},
                                {"status", "Status", 110}},
                               std::move(options));
    table_->setObjectName(QStringLiteral("workbenchTable"));
    auto* table_holder = new QHBoxLayout();
    table_holder->setContentsMargins(4, 0, 4, 0);
    table_holder->addWidget(table_);
    grid->addLayout(table_holder, 2, 0);

    auto* action_bar = new QWidget(this);
    auto* action_row = new QHBoxLayout(action_bar);
    action_row->setContentsMargins(4, 8, 4, 8);
    selection_ =
        plain_label(QStringLiteral("Funde für Hersteller-Meldungen auswählen"), action_bar, "selectionLabel");
    action_row->addWidget(selection_, 1);
    action_row->addWidget(action_button(
        QStringLiteral("False-Positive-Meldungen vorbereiten"), action_bar, "prepareReportsButton",
        [this] { reports_.prepare_reports(); },
        QStringLiteral("Meldetexte lokal erzeugen; CAPTCHA und Absenden bleiben manuell.")));
    grid->addWidget(action_bar, 3, 0);
}

void WorkbenchView::refresh(const AppState& state) {
    file_->setText(qs(state.file_name()));
    show_key_status(api_, state);
    const std::string when = state.report ? state.report->last_analysis_text() : std::string(EMPTY_MARK);
    summary_->setText(qs(fmt::format("{}     Letzte Prüfung: {}", state.report_summary(), when)));
    table_->set_rows(report_rows(state));
    selection_->setText(qs(
        fmt::format("{} Hersteller mit Fund; Formulare und Texte werden vorbereitet, aber nicht abgesendet.",
                    state.report ? state.report->detection_count() : 0)));
}

}  // namespace mcd::gui
