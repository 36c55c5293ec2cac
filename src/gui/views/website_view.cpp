#include "gui/views/website_view.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <array>

#include "core/website_workflow/url_rules.h"
#include "gui/rows/descriptions.h"
#include "gui/rows/result_rows.h"
#include "gui/text.h"
#include "gui/views/view_parts.h"
#include "gui/widgets/detection_matrix.h"
#include "gui/widgets/scan_page.h"
#include "gui/widgets/sortable_table.h"
#include "gui/widgets/tool_tip.h"

namespace mcd::gui {

namespace {

struct FilterChoice {
    const char* text;
    const char* value;
};
constexpr std::array<FilterChoice, 5> FILTERS = {{
    {"Alle", "all"},
    {"Mit Meldung", "warning"},
    {"Ohne Befund", "clean"},
    {"Fehler", "error"},
    {"Kein Bericht", "unknown"},
}};

std::vector<ColumnDef> website_columns() {
    return {
        {"file", "Datei", 240},
        {"warnings", "Meldungen", 82, Qt::AlignHCenter},
        {"findings", "Befunde / VT-Bericht", 420},
        {"uploaded", "wurde hochgeladen", 120, Qt::AlignHCenter},
        {"source_url", "Quelle", 210},
    };
}

}  // namespace

WebsiteView::WebsiteView(QWidget* parent, WebsiteScanActions& scans, UploadReviewActions& review,
                         JobControl& job)
    : BaseView(parent), scans_(scans), review_(review), job_(job) {
    setObjectName(QStringLiteral("websiteView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 6);
    page_ = new ScanPage(this);
    outer->addWidget(page_);
    QWidget* form = page_->form();
    auto* grid = new QGridLayout(form);
    grid->setContentsMargins(6, 6, 6, 0);
    grid->setColumnStretch(0, 1);
    add_view_heading(grid, form, QStringLiteral("Webseiten-Scan"),
                     QStringLiteral("Nur EXE-Dateien auf der Website prüfen → SHA-256 deduplizieren → "
                                    "Bekanntheit im VT prüfen → optional Upload unbekannter EXE-Dateien"));
    grid->addWidget(build_address_frame(), 2, 0);
    grid->addWidget(build_controls(), 3, 0);

    auto* progress = new QWidget(form);
    auto* progress_column = new QVBoxLayout(progress);
    progress_column->setContentsMargins(0, 0, 0, 0);
    progress_line_ = styled_label({}, progress, Style::Safety, "websiteProgress");
    progress_line_->setWordWrap(true);
    progress_bar_ = percent_bar(progress);
    progress_column->addWidget(progress_line_);
    progress_column->addWidget(progress_bar_);
    grid->addWidget(progress, 4, 0);

    ResultsSectionParts parts{QStringLiteral("Noch kein Webseiten-Scan gestartet"),
                              "websiteSummary",
                              "websiteTable",
                              QStringLiteral("Doppelklick auf eine Zeile öffnet bei einem Befund den "
                                             "entsprechenden VirusTotal-Bericht."),
                              build_filter_bar(),
                              website_columns(),
                              {}};
    parts.table.descriptions = WEBSITE_TABLE_DESCRIPTIONS;
    parts.table.height = 14;
    parts.table.on_activate = [this](const RowMap& row) { scans_.show_website_result(row); };
    const ResultsSection section = add_results_section(page_, std::move(parts));
    summary_ = section.summary;
    table_ = section.table;
    matrix_ = section.matrix;
    new ToolTip(table_->v_scroll(),
                QStringLiteral("Alle Ergebnisse sind über diese Tabellen-Scrollbar oder das "
                               "Mausrad in der Tabelle erreichbar."));
}

QWidget* WebsiteView::build_address_frame() {
    auto* frame = labelled_frame(QStringLiteral("Expliziter Webseitenbereich"), 10, page_->form());
    auto* grid = new QGridLayout(frame);
    grid->setColumnStretch(1, 1);
    grid->addWidget(styled_label(QStringLiteral("Website:"), frame, Style::FieldName), 0, 0, Qt::AlignLeft);
    address_ = new QComboBox(frame);
    address_->setObjectName(QStringLiteral("siteAddress"));
    address_->setEditable(true);
    address_->setEditText({});
    address_->lineEdit()->setPlaceholderText(QStringLiteral("https://www.example.org/downloads/"));
    // A long address must not make the form wider than the window.
    address_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    address_->setMinimumContentsLength(20);
    wheel_only_with_focus(address_);
    new ToolTip(address_, QStringLiteral("Beliebige Website oder Unterordner. Die Suche bleibt rekursiv nur "
                                         "innerhalb dieses URL-Unterbaums."));
    grid->addWidget(address_, 0, 1, 1, 2);
    mode_ = add_upload_mode_rows(
        grid, 1, frame,
        {
            .upload = QStringLiteral("Unbekannte Dateien nach einer Sammelbestätigung automatisch hochladen"),
            .upload_tip =
                QStringLiteral("Vor dem Start wird der Webseiten-Scan einmal vollständig bestätigt."),
            .safety = QStringLiteral(
                "Die Suche folgt nur Links innerhalb dieses Start-URL-Unterbaums; sie bricht nicht "
                "zu Eltern- oder Nachbarpfaden aus. Identische SHA-256 werden nur einmal "
                "verarbeitet."),
        });
    return frame;
}

QWidget* WebsiteView::build_controls() {
    RunControlParts parts{
        .start_text = QStringLiteral("Webseiten-Scan starten"),
        .start_tip = QStringLiteral("Den rekursiven Webseiten-Scan für die eingetragene Start-URL starten."),
        .start_name = "websiteStart",
        .start = [this] { scans_.start_website_scan(upload_mode(), site_url()); },
        .open_run_data = [this] { scans_.open_website_run_data(); },
        .review = [this] { review_.open_upload_review(REVIEW_WEBSITE, site_url()); },
    };
    const RunControlRow row = run_control_row(page_->form(), job_, std::move(parts));
    controls_ = row.buttons;
    status_ = row.status;
    return row.bar;
}

QWidget* WebsiteView::build_filter_bar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 0, 6, 0);
    filter_ = new QButtonGroup(bar);
    for (std::size_t index = 0; index < FILTERS.size(); ++index) {
        auto* radio = new QRadioButton(QString::fromUtf8(FILTERS[index].text), bar);
        radio->setObjectName(QStringLiteral("filter_") + QString::fromUtf8(FILTERS[index].value));
        filter_->addButton(radio, static_cast<int>(index));
        row->addWidget(radio);
        row->addSpacing(10);
    }
    filter_->button(0)->setChecked(true);
    connect(filter_, &QButtonGroup::idClicked, this, [this] { refresh_rows(); });
    // The counts take the rest of the row at its right end and wrap when they do not fit beside the
    // filters.
    count_ = styled_label({}, bar, Style::Meta);
    count_->setObjectName(QStringLiteral("websiteCount"));
    count_->setWordWrap(true);
    count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(count_, 1);
    return bar;
}

bool WebsiteView::upload_mode() const {
    return mode_.upload_mode();
}

std::string WebsiteView::site_url() const {
    return to_utf8(address_->currentText());
}

void WebsiteView::set_site_url(const std::string& url) {
    address_->setEditText(qs(url));
}

std::string WebsiteView::filter() const {
    const int id = filter_->checkedId();
    return id >= 0 ? FILTERS[static_cast<std::size_t>(id)].value : "all";
}

void WebsiteView::set_filter(const std::string& value) {
    for (std::size_t index = 0; index < FILTERS.size(); ++index) {
        if (value == FILTERS[index].value) {
            filter_->button(static_cast<int>(index))->setChecked(true);
        }
    }
    refresh_rows();
}

void WebsiteView::set_website_running(bool running) {
    controls_.start->setEnabled(!running);
    controls_.start->setText(running ? QStringLiteral("Webseiten-Scan läuft")
                                     : QStringLiteral("Webseiten-Scan starten"));
}

void WebsiteView::refresh(const AppState& state) {
    last_state_ = &state;
    const ShownRun run = shown_run(state, JOB_VIEW_WEBSITE);
    status_->setText(qs(run.status));
    std::size_t warning = 0;
    std::size_t clean = 0;
    std::size_t unknown = 0;
    std::size_t uploaded = 0;
    for (const auto& record : state.website_records) {
        warning += static_cast<std::size_t>(record.status == core::RecordStatus::warning);
        clean += static_cast<std::size_t>(record.status == core::RecordStatus::clean);
        unknown += static_cast<std::size_t>(record.status == core::RecordStatus::unknown);
        uploaded += static_cast<std::size_t>(record.uploaded);
    }
    progress_line_->setText(qs(fmt::format(
        "{} | {} % | ETA: {} | Ende: {} | ohne Befund: {} | mit Befund: {} | unbekannt: {} | hochgeladen: {}",
        run.status, run.progress, run.eta, run.end_time, clean, warning, unknown, uploaded)));
    progress_bar_->setValue(std::clamp(run.progress, 0, 100));
    summary_->setText(qs(state.website_summary));
    refresh_rows();
    matrix_->refresh(state.website_records, MatrixCache::UNLIMITED, &state.website_changes);
}

void WebsiteView::refresh_rows() {
    RowList rows = website_result_rows(*last_state_);
    std::map<std::string, std::size_t, std::less<>> counts;
    for (const RowMap& row : rows) {
        const auto found = row.find("status_raw");
        if (found != row.end()) {
            ++counts[found->second];
        }
    }
    const std::string wanted = filter();
    const std::size_t total = rows.size();
    if (wanted != "all") {
        std::erase_if(rows, [&](const RowMap& row) {
            const auto found = row.find("status_raw");
            return found == row.end() || found->second != wanted;
        });
    }
    count_->setText(qs(fmt::format(
        "{} von {} sichtbar | Meldung: {} | Ohne Befund: {} | Fehler: {} | Kein Bericht: {}", rows.size(),
        total, counts["warning"], counts["clean"], counts["error"], counts["unknown"])));
    table_->set_rows(std::move(rows));
}

}  // namespace mcd::gui
