#include "gui/views/assistant_view.h"

#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "gui/rows/descriptions.h"
#include "gui/rows/result_rows.h"
#include "gui/state/app_state.h"
#include "gui/text.h"
#include "gui/views/view_parts.h"
#include "gui/widgets/sortable_table.h"
#include "gui/widgets/tool_tip.h"

namespace mcd::gui {

namespace {

constexpr const char* STEPS[] = {"Datei wählen", "Bericht prüfen", "Neu analysieren", "Hersteller melden"};

}  // namespace

AssistantView::AssistantView(QWidget* parent, const WindowImages& images, FileActions& files,
                             ReportActions& reports)
    : BaseView(parent), images_(images), files_(files), reports_(reports) {
    setObjectName(QStringLiteral("assistantView"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
    grid->addWidget(build_rail(), 0, 0, Qt::AlignLeft);

    auto* main = new QWidget(this);
    auto* area = new QGridLayout(main);
    area->setContentsMargins(8, 4, 8, 4);
    area->setColumnStretch(0, 1);
    area->setRowStretch(5, 1);
    grid->addWidget(main, 0, 1);

    auto* header = new QWidget(main);
    auto* header_row = new QHBoxLayout(header);
    header_row->setContentsMargins(0, 0, 0, 0);
    header_row->setSpacing(10);
    auto* icon = new QLabel(header);
    icon->setPixmap(images.icon);
    header_row->addWidget(icon);
    file_ = styled_label({}, header, Style::Hero, "fileLabel");
    file_->setFont(QFont(QStringLiteral("Tahoma"), 18, QFont::Bold));
    header_row->addWidget(file_, 1);
    area->addWidget(header, 0, 0);

    hash_ = styled_label({}, main, Style::Meta, "hashLabel");
    hash_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    area->addWidget(hash_, 1, 0);
    api_ = styled_label({}, main, Style::Good, "apiLabel");
    area->addWidget(api_, 2, 0, Qt::AlignLeft);
    policy_ = styled_label({}, main, Style::Info, "policyLabel");
    area->addWidget(policy_, 3, 0, Qt::AlignLeft);
    area->setRowMinimumHeight(3, 0);

    auto* actions = new QWidget(main);
    auto* action_row = new QHBoxLayout(actions);
    action_row->setContentsMargins(0, 0, 0, 10);
    action_row->setSpacing(10);
    action_row->addWidget(action_button(
        QStringLiteral("Andere Datei wählen"), actions, "chooseFileButton", [this] { files_.choose_file(); },
        QStringLiteral("Eine eigene EXE-, MSI-, ZIP- oder Setup-Datei auswählen.")));
    action_row->addWidget(action_button(
        QStringLiteral("Neuanalyse anfordern"), actions, "reanalyseButton",
        [this] { files_.start_automatic(std::nullopt, false); },
        QStringLiteral("Hash prüfen, Neuanalyse anfordern, warten und Bericht aktualisieren."),
        Style::Primary));
    action_row->addWidget(action_button(
        QStringLiteral("Bericht im Browser öffnen"), actions, "openReportButton",
        [this] { reports_.open_report(); },
        QStringLiteral("Den aktuellen Datei-Bericht bei VirusTotal öffnen.")));
    action_row->addStretch(1);
    area->addWidget(actions, 4, 0);
    area->addWidget(build_report_frame(main), 5, 0);
    area->addWidget(build_vendor_frame(main), 6, 0);
}

QWidget* AssistantView::build_rail() {
    auto* rail = new QFrame(this);
    rail->setObjectName(QStringLiteral("assistantRail"));
    set_style(rail, Style::Rail);
    // 225 px, or wider when the steps need more in the window's font (a fixed 225 cut "Hersteller melden").
    rail->setMinimumWidth(225);
    rail->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(rail);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    int number = 1;
    for (const char* step : STEPS) {
        auto* entry = new QFrame(rail);
        set_style(entry, Style::Rail);
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(4, 12, 4, 12);
        row->setSpacing(8);
        auto* digit = styled_label(QString::number(number), entry,
                                   number == 1 ? Style::StepNumber : Style::StepNumberInactive);
        digit->setAlignment(Qt::AlignCenter);
        digit->setFixedWidth(digit->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 6);
        row->addWidget(digit);
        row->addWidget(styled_label(QString::fromUtf8(step), entry, Style::Step), 1);
        column->addWidget(entry);
        ++number;
    }
    column->addSpacing(12);
    auto* line = new QFrame(rail);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);
    column->addSpacing(12 + 8);
    auto* logo = styled_label({}, rail, Style::RailLabel, "railLogo");
    logo->setPixmap(images_.logo);
    logo->setAlignment(Qt::AlignCenter);
    column->addWidget(logo);
    column->addSpacing(4);
    auto* title = styled_label(QStringLiteral("Geführter\nPrüfassistent"), rail, Style::RailTitle);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(3);
    auto* maker = styled_label(QStringLiteral("Tidewright Software"), rail, Style::RailSub);
    maker->setAlignment(Qt::AlignCenter);
    column->addWidget(maker);
    column->addStretch(1);
    return rail;
}

QWidget* AssistantView::build_report_frame(QWidget* parent) {
    const auto [frame, grid] = framed_grid(QStringLiteral("Aktueller VirusTotal-Bericht"), 10, parent);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(4, 1);
    summary_ = styled_label({}, frame, Style::Summary, "summaryLabel");
    grid->addWidget(summary_, 0, 0, Qt::AlignLeft);
    time_ = styled_label({}, frame, Style::Meta, "timeLabel");
    grid->addWidget(time_, 1, 0, Qt::AlignLeft);
    analysis_ = styled_label({}, frame, Style::Meta, "analysisLabel");
    grid->addWidget(analysis_, 2, 0, Qt::AlignLeft);
    detections_ = styled_label({}, frame, Style::Section, "detectionsLabel");
    grid->addWidget(detections_, 3, 0, Qt::AlignLeft);
    TableOptions options;
    options.descriptions = TABLE_DESCRIPTIONS;
    options.on_activate = [this](const RowMap& row) { reports_.show_row_details(row); };
    options.height = 5;
    table_ = new SortableTable(frame,
                               {{"engine", "Hersteller", 170},
                                {"result", "Erkennung", 360},
                                {"category_de", "Typ", 120},
                                {"update", "Stand", 130}},
                               std::move(options));
    table_->setObjectName(QStringLiteral("assistantTable"));
    grid->addWidget(table_, 4, 0);
    return frame;
}

QWidget* AssistantView::build_vendor_frame(QWidget* parent) {
    auto* frame = new QGroupBox(QStringLiteral("Hersteller-Meldungen vorbereiten"), parent);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 10, 10, 10);
    auto* note =
        new QLabel(QStringLiteral("Formular und Text werden vorbereitet; du prüfst und sendest selbst "
                                  "ab.\nCAPTCHA und endgültige Übermittlung erfolgen manuell."),
                   frame);
    note->setTextFormat(Qt::PlainText);
    note->setObjectName(QStringLiteral("vendorNote"));
    row->addWidget(note, 1);
    row->addWidget(action_button(
        QStringLiteral("Meldungen vorbereiten"), frame, "prepareReportsButton",
        [this] { reports_.prepare_reports(); },
        QStringLiteral("Für alle Funde lokale Meldetexte erzeugen. Es wird nichts versendet.")));
    return frame;
}

void AssistantView::refresh(const AppState& state) {
    policy_->setText(
        files_.full_auto_upload_enabled()
            ? QStringLiteral("Vollautomatik aktiv: unbekannte eigene Dateien werden ohne "
                             "Einzelabfrage hochgeladen.")
            : QStringLiteral("Sicherer Modus: Upload unbekannter Dateien erst nach Bestätigung."));
    file_->setText(qs(state.file_name()));
    hash_->setText(qs("SHA-256: " + (state.local_file ? state.local_file->sha256 : std::string(EMPTY_MARK))));
    show_key_status(api_, state);
    summary_->setText(qs(state.report_summary()));
    const std::string when = state.report ? state.report->last_analysis_text() : std::string(EMPTY_MARK);
    const std::string signature = state.local_file ? state.local_file->signature_status : "Nicht geprüft";
    time_->setText(qs(fmt::format("Zuletzt geprüft: {}     Digitale Signatur: {}", when, signature)));
    analysis_->setText(
        qs("Analyse-ID: " + (state.analysis_id.empty() ? std::string(EMPTY_MARK) : state.analysis_id)));
    detections_->setText(
        qs(fmt::format("Erkannte Funde ({})", state.report ? state.report->detection_count() : 0)));
    table_->set_rows(report_rows(state, true));
}

}  // namespace mcd::gui
