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
#include "gui/view_controller.h"
#include "gui/views/view_parts.h"
#include "gui/widgets/detection_matrix.h"
#include "gui/widgets/sortable_table.h"
#include "gui/widgets/tool_tip.h"

namespace mcd::gui {

namespace {

constexpr int UPLOAD_MODE = 1;
constexpr int HASH_MODE = 0;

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

WebsiteView::WebsiteView(QWidget* parent, ViewController& controller) : BaseView(parent, controller) {
    setObjectName(QStringLiteral("websiteView"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setColumnStretch(0, 1);
    auto* title = styled_label(QStringLiteral("Webseiten-Scan"), this, Style::Hero);
    title->setObjectName(QStringLiteral("viewTitle"));
    grid->addWidget(title, 0, 0, Qt::AlignLeft);
    auto* flow =
        styled_label(QStringLiteral("Nur EXE-Dateien auf der Website prüfen → SHA-256 deduplizieren → "
                                    "Bekanntheit im VT prüfen → optional Upload unbekannter EXE-Dateien"),
                     this, Style::Summary);
    flow->setContentsMargins(0, 3, 0, 8);
    grid->addWidget(flow, 1, 0, Qt::AlignLeft);
    grid->addWidget(build_address_frame(), 2, 0);
    grid->addWidget(build_controls(), 3, 0);

    auto* progress = new QWidget(this);
    auto* progress_column = new QVBoxLayout(progress);
    progress_column->setContentsMargins(0, 0, 0, 0);
    progress_line_ = styled_label({}, progress, Style::Safety);
    progress_line_->setObjectName(QStringLiteral("websiteProgress"));
    progress_bar_ = new QProgressBar(progress);
    progress_bar_->setRange(0, 100);
    progress_bar_->setTextVisible(false);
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
    parts.table.on_activate = [this](const RowMap& row) { this->controller().show_website_result(row); };
    const ResultsSection section = add_results_section(grid, 5, this, std::move(parts));
    summary_ = section.summary;
    table_ = section.table;
    matrix_ = section.matrix;
    new ToolTip(table_->v_scroll(),
                QStringLiteral("Alle Ergebnisse sind über diese Tabellen-Scrollbar oder das "
                               "Mausrad in der Tabelle erreichbar."));
}

QWidget* WebsiteView::build_address_frame() {
    auto* frame = labelled_frame(QStringLiteral("Expliziter Webseitenbereich"), 10, this);
    auto* grid = new QGridLayout(frame);
    grid->setColumnStretch(1, 1);
    grid->addWidget(styled_label(QStringLiteral("Website:"), frame, Style::FieldName), 0, 0, Qt::AlignLeft);
    address_ = new QComboBox(frame);
    address_->setObjectName(QStringLiteral("siteAddress"));
    address_->setEditable(true);
    address_->setEditText(qs(core::default_website_url()));
    new ToolTip(address_, QStringLiteral("Beliebige Website oder Unterordner. Die Suche bleibt rekursiv nur "
                                         "innerhalb dieses URL-Unterbaums."));
    grid->addWidget(address_, 0, 1, 1, 2);
    mode_ = new QButtonGroup(frame);
    hash_radio_ =
        new QRadioButton(QStringLiteral("Nur Hashes prüfen; unbekannte Dateien nicht hochladen"), frame);
    new ToolTip(hash_radio_,
                QStringLiteral("Es werden ausschließlich SHA-256-Werte an VirusTotal übermittelt."));
    auto* upload = new QRadioButton(
        QStringLiteral("Unbekannte Dateien nach einer Sammelbestätigung automatisch hochladen"), frame);
    new ToolTip(upload,
                QStringLiteral("Vor dem Start wird der Webseiten-Scan einmal vollständig bestätigt."));
    mode_->addButton(hash_radio_, HASH_MODE);
    mode_->addButton(upload, UPLOAD_MODE);
    upload->setChecked(true);
    grid->addWidget(hash_radio_, 1, 0, 1, 3, Qt::AlignLeft);
    grid->addWidget(upload, 2, 0, 1, 3, Qt::AlignLeft);
    // Wrapped at the frame's width, however wide the window is: a fixed width cut its last line off.
    QLabel* safety =
        styled_label(QStringLiteral("Die Suche folgt nur Links innerhalb dieses Start-URL-Unterbaums; "
                                    "sie bricht nicht zu Eltern- oder Nachbarpfaden aus. Identische "
                                    "SHA-256 werden nur einmal verarbeitet."),
                     frame, Style::Safety);
    safety->setWordWrap(true);
    grid->addWidget(safety, 3, 0, 1, 3);
    return frame;
}

QWidget* WebsiteView::build_controls() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 8, 6, 8);
    start_button_ = view_button(QStringLiteral("Webseiten-Scan starten"), bar,
                                QStringLiteral("Den rekursiven Webseiten-Scan für die eingetragene Start-URL "
                                               "starten."),
                                Style::Primary);
    start_button_->setObjectName(QStringLiteral("websiteStart"));
    connect(start_button_, &QPushButton::clicked, this,
            [this] { controller().start_website_scan(upload_mode(), site_url()); });
    auto* cancel =
        view_button(QStringLiteral("Abbrechen"), bar,
                    QStringLiteral("Am nächsten sicheren Punkt abbrechen; der Status bleibt erhalten."));
    connect(cancel, &QPushButton::clicked, this, [this] { controller().cancel_automatic(); });
    auto* run_data =
        view_button(QStringLiteral("Laufdaten öffnen"), bar,
                    QStringLiteral("Fortsetzbare JSON-Laufstände im lokalen Datenordner öffnen."));
    connect(run_data, &QPushButton::clicked, this, [this] { controller().open_website_run_data(); });
    review_button_ = view_button(QStringLiteral("Ergebnisse && Upload"), bar);
    connect(review_button_, &QPushButton::clicked, this,
            [this] { controller().open_upload_review("website", site_url()); });
    status_ = styled_label(qs(RUN_STATUS_READY), bar, Style::Good);
    row->addWidget(start_button_);
    row->addSpacing(8);
    row->addWidget(cancel);
    row->addSpacing(8);
    row->addWidget(run_data);
    row->addSpacing(8);
    row->addWidget(review_button_);
    row->addSpacing(8);
    row->addStretch(1);
    row->addWidget(status_);
    return bar;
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
    row->addStretch(1);
    count_ = styled_label({}, bar, Style::Meta);
    count_->setObjectName(QStringLiteral("websiteCount"));
    row->addWidget(count_);
    return bar;
}

bool WebsiteView::upload_mode() const {
    return mode_->checkedId() == UPLOAD_MODE;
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
    start_button_->setEnabled(!running);
    start_button_->setText(running ? QStringLiteral("Webseiten-Scan läuft")
                                   : QStringLiteral("Webseiten-Scan starten"));
}

void WebsiteView::refresh(const AppState& state) {
    last_state_ = &state;
    status_->setText(qs(state.run_status));
    std::size_t warning = 0;
    std::size_t clean = 0;
    std::size_t unknown = 0;
    std::size_t uploaded = 0;
    for (const auto& record : state.website_records) {
        warning += static_cast<std::size_t>(record.status == "warning");
        clean += static_cast<std::size_t>(record.status == "clean");
        unknown += static_cast<std::size_t>(record.status == "unknown");
        uploaded += static_cast<std::size_t>(record.uploaded);
    }
    progress_line_->setText(qs(fmt::format(
        "{} | {} % | ETA: {} | Ende: {} | ohne Befund: {} | mit Befund: {} | unbekannt: {} | hochgeladen: {}",
        state.run_status, state.progress, state.progress_eta, state.progress_end_time, clean, warning,
        unknown, uploaded)));
    progress_bar_->setValue(std::clamp(state.progress, 0, 100));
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
