#include "gui/dialogs/scan_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <array>

#include "core/support/text.h"
#include "gui/rows/shown_values.h"
#include "gui/style/styles.h"
#include "gui/text.h"
#include "gui/widgets/sortable_table.h"
#include "gui/widgets/tool_tip.h"

namespace mcd::gui {

namespace {

constexpr std::array<const char*, 6> BACKUP_FRAGMENTS = {"backup", "kopie", "archive",
                                                         "archiv", "old",   "_bak"};

std::string json_text(const core::Json& entry, const char* key) {
    const auto found = entry.find(key);
    return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool backup_like_name(const std::string& path_text) {
    const std::string stem =
        support::casefold(support::path_to_utf8(support::utf8_to_path(path_text).stem()));
    for (const char* fragment : BACKUP_FRAGMENTS) {
        if (stem.find(fragment) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string run_summary_text(const core::FolderRunRow& run) {
    return fmt::format("{} mit Befund, {} ohne Befund, {} unbekannt, {} Uploads, {} Fehler", run.warnings,
                       run.clean, run.unknown, run.uploads, run.errors);
}

RowList run_history_rows(const std::vector<core::FolderRunRow>& runs) {
    RowList rows;
    rows.reserve(runs.size());
    for (const core::FolderRunRow& run : runs) {
        // Runs with errors but no finding are marked like findings: the table has one highlight only.
        const char* category = run.warnings != 0 ? "malicious" : run.errors != 0 ? "suspicious" : "clean";
        rows.push_back({{"started", shown_time(run.started_at)},
                        {"root", run.root},
                        {"phase", phase_label(run.phase)},
                        {"files", std::to_string(run.files_found)},
                        {"summary", run_summary_text(run)},
                        {"state_path", support::path_to_utf8(run.path)},
                        {"category", category}});
    }
    return rows;
}

std::string run_details_text(const core::FolderRunRow& run, std::size_t unique_hashes) {
    return fmt::format(
        "Ordner: {}\nStart: {}\nAbschluss: {}\nPhase: {}\nEXE-Dateien: {}\nEindeutige Hashes: {}\n\n{}"
        "\n\nLaufstand: {}",
        run.root, shown_time(run.started_at),
        run.completed_at.empty() ? "noch offen" : shown_time(run.completed_at), phase_label(run.phase),
        run.files_found, unique_hashes, run_summary_text(run), support::path_to_utf8(run.path));
}

RowList backup_candidate_rows(const std::vector<core::FolderRunRow>& runs) {
    RowList rows;
    for (const core::FolderRunRow& run : runs) {
        if (!run.records.is_object()) {
            continue;
        }
        for (const auto& [sha, entry] : run.records.items()) {
            if (!entry.is_object()) {
                continue;
            }
            const std::string reason = json_text(entry, "skip_reason");
            std::vector<std::string> paths;
            if (const auto found = entry.find("paths"); found != entry.end() && found->is_array()) {
                for (const auto& path : *found) {
                    if (path.is_string()) {
                        paths.push_back(path.get<std::string>());
                    }
                }
            }
            const bool keep = !reason.empty() || std::any_of(paths.begin(), paths.end(), backup_like_name);
            if (!keep) {
                continue;
            }
            for (const std::string& path_text : paths) {
                const auto path = support::utf8_to_path(path_text);
                rows.push_back(
                    {{"folder", support::path_to_utf8(path.parent_path())},
                     {"file", support::path_to_utf8(path.filename())},
                     {"reason", reason.empty() ? "Sondername (Sicherung/Version) erkannt" : reason},
                     {"category", "suspicious"},
                     {"sha256_full", sha + "|" + path_text}});
            }
        }
    }
    return rows;
}

TableDialog::TableDialog(QWidget* parent, const QString& title, const QString& text, int wrap_width,
                         const std::vector<ColumnDef>& columns, int table_height, const QString& button_text,
                         bool primary_button, std::function<void(const RowMap&)> on_activate)
    : QDialog(parent, Qt::Window) {
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    auto* column = new QVBoxLayout(this);
    text_ = new QLabel(text, this);
    text_->setWordWrap(true);
    text_->setMaximumWidth(wrap_width);
    column->addWidget(text_);
    TableOptions options;
    options.height = table_height;
    options.on_activate = std::move(on_activate);
    table_ = new SortableTable(this, columns, std::move(options));
    column->addWidget(table_, 1);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    button_ = new QPushButton(button_text, this);
    set_style(button_, primary_button ? Style::Primary : Style::Button);
    row->addWidget(button_);
    column->addLayout(row);
}

void TableDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    table_->ensure_initial_optimization();
}

TableDialog* open_upload_review_dialog(QWidget* parent, RowList rows, std::function<void()> on_upload) {
    const std::vector<ColumnDef> columns = {
        {"file", "Datei", 250}, {"sha256", "SHA-256", 270}, {"source", "Quelle", 300}};
    const QString text =
        qs(fmt::format("{} bei VirusTotal unbekannte EXE-Dateien. Der anschließende Lauf nutzt den "
                       "Cache und lädt nur nach deiner Bestätigung hoch.",
                       rows.size()));
    auto* dialog = new TableDialog(parent, QStringLiteral("Ergebnisse prüfen und hochladen"), text, 820,
                                   columns, 9, QStringLiteral("Unbekannte jetzt hochladen"), true);
    dialog->setObjectName(QStringLiteral("uploadReview"));
    dialog->resize(960, 500);  // wide enough for a full SHA-256 in two lines once the columns are fitted
    dialog->table()->set_rows(std::move(rows));
    QObject::connect(dialog->button(), &QPushButton::clicked, dialog,
                     [dialog, on_upload = std::move(on_upload)] {
                         dialog->close();
                         on_upload();
                     });
    dialog->show();
    return dialog;
}

TableDialog* open_run_history_dialog(QWidget* parent, std::function<void(const RowMap&)> on_activate) {
    const std::vector<ColumnDef> columns = {{"started", "Gestartet", 180},
                                            {"root", "Ordner", 340},
                                            {"phase", "Stand", 145},
                                            {"files", "EXE", 70, Qt::AlignHCenter},
                                            {"summary", "Kurzfassung", 360}};
    auto* dialog =
        new TableDialog(parent, QStringLiteral("Bekannte Berichte und Ordnerläufe"),
                        QStringLiteral("Gespeicherte Ordnerläufe. Gelb: mindestens ein Befund; rot: Fehler. "
                                       "Doppelklick zeigt die vollständige Zusammenfassung."),
                        1120, columns, 17, QStringLiteral("Schließen"), false, std::move(on_activate));
    dialog->setObjectName(QStringLiteral("runHistory"));
    // 1180 × 620 where the screen allows; never wider than the window's smallest width.
    dialog->resize(QSize(1180, 620).boundedTo(TableDialog::LARGEST));
    dialog->setMinimumSize(900, 420);
    new ToolTip(dialog->table()->tree()->viewport(),
                QStringLiteral("Doppelklick zeigt den ausführlichen gespeicherten Laufbericht."));
    QObject::connect(dialog->button(), &QPushButton::clicked, dialog, &QDialog::close);
    dialog->show();
    return dialog;
}

TableDialog* open_backup_dialog(QWidget* parent) {
    const std::vector<ColumnDef> columns = {
        {"folder", "Ordner", 440}, {"file", "EXE mit Sondername", 250}, {"reason", "Behandlung", 360}};
    auto* dialog =
        new TableDialog(parent, QStringLiteral("Sicherungs- und Versions-EXE"),
                        QStringLiteral("Diese Dateien tragen typische Sicherungs- oder Versionsnamen. "
                                       "Unbekannte Dateien aus solchen Fundstellen werden nicht "
                                       "automatisch hochgeladen."),
                        1060, columns, 15, QStringLiteral("Schließen"), false);
    dialog->setObjectName(QStringLiteral("backupCandidates"));
    dialog->resize(QSize(1120, 560).boundedTo(TableDialog::LARGEST));
    QObject::connect(dialog->button(), &QPushButton::clicked, dialog, &QDialog::close);
    dialog->show();
    return dialog;
}

}  // namespace mcd::gui
