#include "gui/views/case_view.h"

#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "core/support/text.h"
#include "core/vendor/contacts.h"
#include "gui/main_window_crash.h"
#include "gui/rows/descriptions.h"
#include "gui/rows/result_rows.h"
#include "gui/rows/shown_values.h"
#include "gui/text.h"
#include "gui/views/view_parts.h"
#include "gui/widgets/flow_row.h"
#include "gui/widgets/sortable_table.h"
#include "gui/widgets/tool_tip.h"

namespace mcd::gui {

namespace {

struct EvidenceItem {
    const char* key;
    const char* name;
};
constexpr EvidenceItem EVIDENCE[] = {{"sha256", "SHA-256"},
                                     {"signature", "Digitale Signatur"},
                                     {"size", "Dateigröße"},
                                     {"known", "Bereits bei VirusTotal"},
                                     {"uploaded", "Datei hochgeladen"},
                                     {"report", "VirusTotal-Bericht"}};

constexpr const char* CHECKLIST[] = {"1  Bericht geprüft", "2  Neuanalyse anfordern und abwarten",
                                     "3  Herstellertexte vorbereiten", "4  Formulare selbst absenden"};

constexpr const char* PREVIEW_HINT =
    "Nach der Berichtprüfung einen Hersteller auswählen. Der vollständige Meldetext erscheint dann hier.";

std::string value_of(const RowMap& row, const char* key) {
    const auto found = row.find(key);
    return found == row.end() ? std::string() : found->second;
}

}  // namespace

CaseView::CaseView(QWidget* parent, FileActions& files, ReportActions& reports)
    : BaseView(parent), files_(files), reports_(reports) {
    setObjectName(QStringLiteral("caseView"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 4, 0);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setRowStretch(0, 1);
    grid->addWidget(build_left(), 0, 0);
    grid->addWidget(build_companion(), 0, 1);
}

QWidget* CaseView::build_left() {
    auto* left = new QWidget(this);
    auto* grid = new QGridLayout(left);
    grid->setContentsMargins(4, 4, 8, 4);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(7, 1);
    file_ = styled_label({}, left, Style::Hero, "fileLabel");
    grid->addWidget(file_, 0, 0, Qt::AlignLeft);
    summary_ = styled_label({}, left, Style::Summary, "summaryLabel");
    summary_->setContentsMargins(0, 8, 0, 5);
    grid->addWidget(summary_, 1, 0, Qt::AlignLeft);
    grid->addWidget(build_evidence(left), 2, 0);

    // The controls continue on a second line when the window is too narrow for all of them.
    auto* controls = new QWidget(left);
    auto* row = new FlowRow(controls, 10);
    row->setContentsMargins(0, 8, 0, 8);
    row->add(action_button(
        QStringLiteral("Neuanalyse anfordern"), controls, "reanalyseButton",
        [this] { files_.start_automatic(std::nullopt, false); },
        QStringLiteral("Hash prüfen, Neuanalyse anfordern und Ergebnis aktualisieren."), Style::Primary));
    ask_upload_ = new QCheckBox(QStringLiteral("Vor jedem Upload erneut fragen"), controls);
    ask_upload_->setObjectName(QStringLiteral("askUploadBox"));
    ask_upload_->setChecked(!files_.full_auto_upload_enabled());
    connect(ask_upload_, &QCheckBox::clicked, this,
            guarded([this] { upload_question_changed(); }, "dem Upload-Schalter"));
    row->add(ask_upload_);
    row->add(action_button(QStringLiteral("Bericht im Browser öffnen"), controls, "openReportButton",
                           [this] { reports_.open_report(); }),
             true);
    grid->addWidget(controls, 3, 0);

    TableOptions options;
    options.descriptions = TABLE_DESCRIPTIONS;
    options.on_activate = [this](const RowMap& activated) { reports_.show_row_details(activated); };
    options.height = 7;
    table_ = new SortableTable(
        left,
        {{"engine", "Hersteller", 180}, {"result", "Erkennung", 380}, {"category_de", "Bewertung", 160}},
        std::move(options));
    table_->setObjectName(QStringLiteral("caseTable"));
    connect(table_->tree()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            guarded([this] { update_preview(table_->selected_row()); }, "der Fundauswahl"));
    grid->addWidget(table_, 7, 0);
    return left;
}

QWidget* CaseView::build_evidence(QWidget* parent) {
    const auto [frame, grid] = framed_grid(QStringLiteral("Prüfnachweise"), 8, parent);
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    int row = 0;
    for (const EvidenceItem& item : EVIDENCE) {
        // The names wrap on a narrow window, so the full SHA-256 keeps its one line beside them.
        QLabel* name = styled_label(QString::fromUtf8(item.name) + QLatin1Char(':'), frame, Style::FieldName);
        name->setWordWrap(true);
        grid->addWidget(name, row, 0, Qt::AlignTop);
        auto* value = plain_label(QString::fromUtf8(EMPTY_MARK), frame);
        value->setObjectName(QStringLiteral("evidence_") + QString::fromLatin1(item.key));
        value->setWordWrap(true);
        value->setMaximumWidth(650);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(value, row, 1, Qt::AlignTop);
        evidence_[item.key] = value;
        ++row;
    }
    return frame;
}

QWidget* CaseView::build_companion() {
    const auto [frame, grid] = framed_grid(QStringLiteral("Meldebegleiter"), 10, this);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(5, 1);
    int row = 0;
    for (const char* step : CHECKLIST) {
        auto* label = styled_label(QString::fromUtf8(step), frame, Style::Checklist);
        label->setWordWrap(true);
        label->setContentsMargins(6, 6, 6, 6);
        grid->addWidget(label, row++, 0);
    }
    auto* heading = styled_label(QStringLiteral("Vorbereiteter Herstellertext"), frame, Style::Section);
    heading->setContentsMargins(0, 10, 0, 4);
    grid->addWidget(heading, 4, 0, Qt::AlignLeft);
    preview_ = new QPlainTextEdit(frame);
    preview_->setObjectName(QStringLiteral("casePreview"));
    preview_->setReadOnly(true);
    preview_->setWordWrapMode(QTextOption::WordWrap);
    preview_->setFont(QFont(QStringLiteral("Tahoma"), 10));
    preview_->setFrameShape(QFrame::Panel);
    preview_->setFrameShadow(QFrame::Sunken);
    preview_->setLineWidth(2);
    preview_->setMinimumHeight(preview_->fontMetrics().lineSpacing() * 13 + 12);
    grid->addWidget(preview_, 5, 0);

    auto* buttons = new QWidget(frame);
    auto* button_row = new FlowRow(buttons, 6);
    button_row->setContentsMargins(0, 6, 0, 3);
    button_row->add(action_button(
        QStringLiteral("Text kopieren"), buttons, "copyTextButton",
        [this] { reports_.copy_vendor_text(table_->selected_row()); },
        QStringLiteral("Den vorbereiteten Text in die Zwischenablage kopieren.")));
    button_row->add(action_button(
        QStringLiteral("E-Mail-Entwurf"), buttons, "emailDraftButton",
        [this] { reports_.create_vendor_email_draft(table_->selected_row()); },
        QStringLiteral("Eine ungesendete EML-Datei für das installierte Mailprogramm erzeugen.")));
    button_row->add(action_button(
                        QStringLiteral("Formular öffnen"), buttons, "vendorFormButton",
                        [this] { reports_.open_vendor_form(table_->selected_row()); },
                        QStringLiteral("Herstellerformular öffnen; nicht automatisch absenden.")),
                    true);
    grid->addWidget(buttons, 6, 0);
    // The page "Formular öffnen" opens, as text to select and copy where no browser opens it.
    vendor_page_ = plain_label(QString(), frame, "caseVendorPage");
    vendor_page_->setWordWrap(true);
    vendor_page_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    grid->addWidget(vendor_page_, 8, 0);
    auto* safety = styled_label(QStringLiteral("CAPTCHA, Anhänge und endgültiges Absenden bleiben bei dir."),
                                frame, Style::Safety);
    // Wrapped at the frame's width: a fixed 430 px gave it the height of one line and cut the second.
    safety->setWordWrap(true);
    safety->setContentsMargins(0, 6, 0, 0);
    grid->addWidget(safety, 7, 0);
    return frame;
}

void CaseView::upload_question_changed() {
    const bool enabled = files_.set_full_auto_upload(!ask_upload_->isChecked());
    ask_upload_->setChecked(!enabled);
}

void CaseView::update_preview(const std::optional<RowMap>& row) {
    const std::string engine = row ? value_of(*row, "engine") : std::string();
    vendor_page_->setText(engine.empty() ? QString() : qs("Kontaktseite: " + core::contact_for(engine).url));
    if (!last_local_file_ || !row) {
        preview_->setPlainText(QString::fromUtf8(PREVIEW_HINT));
        return;
    }
    std::string detection = value_of(*row, "result");
    if (detection.empty()) {
        detection = value_of(*row, "category_de");
    }
    if (detection.empty()) {
        detection = "Erkennung";
    }
    const core::LocalFileInfo& local = *last_local_file_;
    std::string text = "Guten Tag,\n\nbitte prüfen Sie diese Erkennung als möglichen Fehlalarm.\n\nDatei: " +
                       support::path_to_utf8(local.path.filename()) + "\nSHA-256: " + local.sha256 +
                       "\nErkennung: " + detection + "\nSignatur: " + local.signature_status +
                       "\n\nVielen Dank und freundliche Grüße";
    for (const std::string& line :
         core::signature_lines(reports_.report_author(), core::GERMAN_NAME_PLACEHOLDER)) {
        text += "\n" + line;
    }
    preview_->setPlainText(qs(text));
}

void CaseView::refresh(const AppState& state) {
    last_local_file_ = state.local_file;
    ask_upload_->setChecked(!files_.full_auto_upload_enabled());
    file_->setText(qs(state.file_name()));
    summary_->setText(qs(state.report_summary()));
    const auto& local = state.local_file;
    evidence_["sha256"]->setText(qs(local ? local->sha256 : std::string(EMPTY_MARK)));
    evidence_["signature"]->setText(qs(local ? local->signature_status : std::string("Nicht geprüft")));
    evidence_["size"]->setText(qs(local ? size_label(local->size) : std::string(EMPTY_MARK)));
    evidence_["known"]->setText(state.report ? QStringLiteral("Ja") : QStringLiteral("Noch nicht geprüft"));
    // The upload flag of the last automatic run on this file.
    evidence_["uploaded"]->setText(state.uploaded ? QStringLiteral("Ja") : QStringLiteral("Nein"));
    const std::string address = reports_.report_address();
    evidence_["report"]->setText(qs(address.empty() ? std::string(EMPTY_MARK) : address));
    table_->set_rows(report_rows(state, true));
    update_preview(std::nullopt);
}

}  // namespace mcd::gui
