// The window's fixed parts: menu bar, navigation bar, content area and status bar.

#include <QAction>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/support/text.h"
#include "gui/commands/file_commands.h"
#include "gui/commands/info_commands.h"
#include "gui/commands/scan_commands.h"
#include "gui/main_window.h"
#include "gui/main_window_crash.h"
#include "gui/style/styles.h"
#include "gui/text.h"
#include "gui/views/assistant_view.h"
#include "gui/views/automation_view.h"
#include "gui/views/case_view.h"
#include "gui/views/folder_view.h"
#include "gui/views/view_parts.h"
#include "gui/views/website_view.h"
#include "gui/views/workbench_view.h"
#include "gui/widgets/scrollable_view.h"
#include "gui/widgets/sortable_table.h"
#include "gui/widgets/tool_tip.h"

namespace mcd::gui {

namespace {

struct NavEntry {
    const char* key;
    const char* text;
    const char* tip;
};

constexpr NavEntry MAIN_BUTTONS[] = {
    {"assistant", "Prüfen", "Einzeldatei wählen, Bericht prüfen und Neuanalyse vorbereiten."},
    {"workbench", "Ergebnisse", "Aktuellen VirusTotal-Bericht und alle Prüfsoftware-Ergebnisse anzeigen."},
    {"case", "Meldungen", "Nachweise und Hersteller-Meldebegleiter vorbereiten."},
    {"automation", "Automatik", "Prüfung und Neuanalyse automatisch ausführen."},
    {"history", "Berichtsverlauf", "Gespeicherte Ordner-, Windows- und Webseitenläufe anzeigen."},
};

constexpr NavEntry SCAN_BUTTONS[] = {
    {"folder", "Ordner", "Alle EXE-Dateien eines Ordners und seiner Unterordner prüfen."},
    {"website", "Webseite", "EXE im freigegebenen URL-Unterbaum suchen und prüfen."},
    {"windows", "Windows", "Installierte Windows-Anwendungen per Hash prüfen."},
};

}  // namespace

QAction* MainWindow::add_action(QMenu* menu, const QString& text, const char* object_name,
                                std::function<void()> action) {
    QAction* entry = menu->addAction(text);
    entry->setObjectName(QString::fromLatin1(object_name));
    connect(entry, &QAction::triggered, this, guarded(std::move(action), "einem Menübefehl"));
    return entry;
}

void MainWindow::build_menus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));

    QMenu* file = bar->addMenu(QStringLiteral("Datei"));
    file->setObjectName(QStringLiteral("menuDatei"));
    add_action(file, QStringLiteral("Datei wählen…"), "actionChooseFile", [this] { choose_file(); });
    add_action(file, QStringLiteral("Bericht prüfen"), "actionCheckReport",
               [this] { file_commands_->check_report(); });
    add_action(file, QStringLiteral("Automatiklauf starten"), "actionStartAutomatic",
               [this] { start_automatic(std::nullopt, false); });
    file->addSeparator();
    add_action(file, QStringLiteral("Ordner wählen…"), "actionChooseFolder", [this] { choose_folder(); });
    folder_run_action_ = add_action(file, QStringLiteral("Ordnerlauf starten"), "actionStartFolderRun",
                                    [this] { start_folder_run(true); });
    website_run_action_ = add_action(file, QStringLiteral("Webseiten-Scan starten"), "actionStartWebsiteScan",
                                     [this] { start_website_scan(true, std::nullopt); });
    add_action(file, QStringLiteral("Windows-Anwendungen prüfen…"), "actionWindowsScan",
               [this] { start_windows_scan(); });
    file->addSeparator();
    add_action(file, QStringLiteral("Beenden"), "actionQuit", [this] { close_window(); });

    QMenu* view_menu = bar->addMenu(QStringLiteral("Ansicht"));
    view_menu->setObjectName(QStringLiteral("menuAnsicht"));
    add_action(view_menu, QStringLiteral("Assistent"), "actionViewAssistant",
               [this] { switch_view("assistant"); });
    add_action(view_menu, QStringLiteral("Prüfwerkbank"), "actionViewWorkbench",
               [this] { switch_view("workbench"); });
    add_action(view_menu, QStringLiteral("Fallakte"), "actionViewCase", [this] { switch_view("case"); });
    add_action(view_menu, QStringLiteral("Automatiklauf"), "actionViewAutomation",
               [this] { switch_view("automation"); });
    add_action(view_menu, QStringLiteral("Ordnerlauf"), "actionViewFolder",
               [this] { switch_view("folder"); });
    view_menu->addSeparator();
    add_action(view_menu, QStringLiteral("Spalten"), "actionColumns", [this] { focus_table_columns(); });
    add_action(view_menu, QStringLiteral("Umbruch"), "actionWrap", [this] { toggle_current_wrap(); });
    add_action(view_menu, QStringLiteral("Breite optimieren"), "actionOptimize",
               [this] { optimize_current_table(); });

    QMenu* extras = bar->addMenu(QStringLiteral("Extras"));
    extras->setObjectName(QStringLiteral("menuExtras"));
    add_action(extras, QStringLiteral("API-Schlüssel prüfen"), "actionApiStatus",
               [this] { info_commands_->show_api_status(); });
    full_auto_action_ =
        add_action(extras, QStringLiteral("Vollautomatik für Uploads eigener Dateien"), "actionFullAuto",
                   [this] { file_commands_->toggle_full_auto_from_menu(full_auto_action_->isChecked()); });
    full_auto_action_->setCheckable(true);
    windows_upload_action_ = add_action(
        extras, QStringLiteral("Unbekannte Windows-EXE ebenfalls hochladen"), "actionWindowsUpload",
        [this] { file_commands_->toggle_windows_upload_from_menu(windows_upload_action_->isChecked()); });
    windows_upload_action_->setCheckable(true);
    sync_upload_menu_checks();
    add_action(extras, QStringLiteral("Umgebungsstatus anzeigen"), "actionEnvironment",
               [this] { info_commands_->show_environment_status(); });
    add_action(extras, QStringLiteral("Webseiten-Cache verwalten…"), "actionCacheSettings",
               [this] { info_commands_->show_cache_settings(); });
    add_action(extras, QStringLiteral("Datenordner öffnen"), "actionDataFolder",
               [this] { info_commands_->open_data_folder(); });
    add_action(extras, QStringLiteral("Bekannte Berichte und Laufverlauf…"), "actionRunData",
               [this] { open_folder_run_data(); });
    add_action(extras, QStringLiteral("Sicherungs- und Versions-EXE…"), "actionBackupCandidates",
               [this] { scan_commands_->open_backup_candidates(); });

    QMenu* help = bar->addMenu(QStringLiteral("Hilfe"));
    help->setObjectName(QStringLiteral("menuHilfe"));
    add_action(help, QStringLiteral("Hilfe"), "actionHelp", [this] { info_commands_->show_help(); });
    add_action(help, QStringLiteral("Datenschutz"), "actionPrivacy",
               [this] { info_commands_->show_privacy(); });
    help->addSeparator();
    add_action(help, QStringLiteral("Info"), "actionAbout", [this] { info_commands_->show_about(); });
}

void MainWindow::build_navigation(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("navigationBar"));
    auto* outer = new QVBoxLayout(bar);
    outer->setContentsMargins(8, 6, 8, 6);
    outer->setSpacing(4);

    auto* row = new QHBoxLayout;
    row->setSpacing(3);
    const auto add_button = [this](QWidget* owner, const NavEntry& entry, bool with_icon) {
        auto* button = new QPushButton(QString::fromUtf8(entry.text), owner);
        button->setObjectName(QStringLiteral("nav_") + QString::fromLatin1(entry.key));
        if (with_icon) {
            button->setIcon(QIcon(window_icon_));
            button->setIconSize(QSize(16, 16));
        }
        set_style(button, Style::Nav);
        new ToolTip(button, QString::fromUtf8(entry.tip));
        nav_buttons_.emplace_back(entry.key, button);
        return button;
    };
    const auto action_for = [this](const std::string& key) -> std::function<void()> {
        if (key == "history") {
            return [this] { open_folder_run_data(); };
        }
        if (key == "windows") {
            return [this] { start_windows_scan(); };
        }
        return [this, key] { switch_view(key); };
    };
    for (const NavEntry& entry : MAIN_BUTTONS) {
        QPushButton* button = add_button(bar, entry, true);
        connect(button, &QPushButton::clicked, this, guarded(action_for(entry.key), "der Navigation"));
        row->addWidget(button);
    }
    row->addSpacing(8);
    auto* scan_group = new QGroupBox(QStringLiteral("Scannen"), bar);
    scan_group->setObjectName(QStringLiteral("scanGroup"));
    auto* scan_row = new QHBoxLayout(scan_group);
    scan_row->setContentsMargins(6, 2, 6, 2);
    scan_row->setSpacing(2);
    for (const NavEntry& entry : SCAN_BUTTONS) {
        QPushButton* button = add_button(scan_group, entry, false);
        connect(button, &QPushButton::clicked, this, guarded(action_for(entry.key), "der Navigation"));
        scan_row->addWidget(button);
    }
    row->addWidget(scan_group);
    row->addStretch(1);
    outer->addLayout(row);

    auto* run_group = new QGroupBox(QStringLiteral("Aktueller Lauf"), bar);
    run_group->setObjectName(QStringLiteral("runGroup"));
    auto* lines = new QVBoxLayout(run_group);
    lines->setContentsMargins(10, 3, 10, 3);
    lines->setSpacing(2);
    nav_status_ = plain_label(QStringLiteral("Bereit"), run_group, "navStatus");
    set_style(nav_status_, Style::Good);
    nav_flow_ = plain_label(QStringLiteral("Hash prüfen → Neuanalyse → Warten → Ergebnis aktualisieren"),
                            run_group, "navFlow");
    nav_policy_ = plain_label(QString(), run_group, "navPolicy");
    set_style(nav_policy_, Style::Safety);
    for (QLabel* label : {nav_status_, nav_flow_, nav_policy_}) {
        lines->addWidget(label, 0, Qt::AlignLeft);
    }
    outer->addWidget(run_group);
    static_cast<QVBoxLayout*>(parent->layout())->addWidget(bar);
}

void MainWindow::build_content(QWidget* parent) {
    scroll_ = new ScrollableView(parent);
    auto* cell = new QVBoxLayout(scroll_->content());
    cell->setContentsMargins(0, 0, 0, 0);
    const auto add_view = [&](const std::string& key, BaseView* view) {
        views_.emplace_back(key, view);
        cell->addWidget(view, 1);
        view->hide();
    };
    QWidget* inner = scroll_->content();
    add_view("assistant", new AssistantView(inner, *this));
    add_view("workbench", new WorkbenchView(inner, *this));
    add_view("case", new CaseView(inner, *this));
    add_view("automation", new AutomationView(inner, *this));
    add_view("folder", new FolderView(inner, *this));
    add_view("website", new WebsiteView(inner, *this));
    static_cast<QVBoxLayout*>(parent->layout())->addWidget(scroll_, 1);
}

void MainWindow::build_status_bar(QWidget* parent) {
    auto* bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("statusBar"));
    bar->setFrameShape(QFrame::StyledPanel);
    bar->setFrameShadow(QFrame::Sunken);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(0);
    status_text_ = plain_label(QStringLiteral("Bereit"), bar, "statusText");
    row->addWidget(status_text_, 1);
    workdir_text_ = plain_label(
        QStringLiteral("Arbeitsverzeichnis: ") + qs(support::path_to_utf8(app_workdir_)), bar, "workdirText");
    set_style(workdir_text_, Style::Meta);
    new ToolTip(workdir_text_,
                QStringLiteral("Pfad, in dem die App gerade arbeitet.\n"
                               "Beim Start aus dem Quellbaum (Entwicklung): Ordner der Anwendung.\n"
                               "Bei EXE-Ausführung: Ordner der ausführbaren Datei.\n"
                               "Log- und Datenpfade hängen an dieser Basis."),
                250);
    row->addWidget(workdir_text_);
    row->addSpacing(12 + 15);
    api_status_text_ = plain_label(qs(state_.api_status), bar, "apiStatusText");
    row->addWidget(api_status_text_);
    row->addSpacing(15);
    row->addWidget(plain_label(QStringLiteral("Nur lokale Verlaufsdaten"), bar, "historyNote"));
    static_cast<QVBoxLayout*>(parent->layout())->addWidget(bar);
}

void MainWindow::focus_table_columns() {
    BaseView* shown = view(current_view_);
    if (SortableTable* table = shown != nullptr ? shown->table() : nullptr) {
        table->columns_button()->setFocus();
    }
}

void MainWindow::toggle_current_wrap() {
    BaseView* shown = view(current_view_);
    if (SortableTable* table = shown != nullptr ? shown->table() : nullptr) {
        table->toggle_wrap();
    }
}

void MainWindow::optimize_current_table() {
    BaseView* shown = view(current_view_);
    if (SortableTable* table = shown != nullptr ? shown->table() : nullptr) {
        table->optimize_widths();
    }
}

}  // namespace mcd::gui
