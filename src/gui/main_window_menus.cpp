#include "gui/main_window.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/commands/file_commands.h"
#include "gui/commands/folder_run_commands.h"
#include "gui/commands/info_commands.h"
#include "gui/commands/key_commands.h"
#include "gui/commands/website_scan_commands.h"
#include "gui/commands/windows_run_commands.h"
#include "gui/dialogs/shortcuts_dialog.h"
#include "gui/main_window_crash.h"
#include "gui/style/styles.h"
#include "gui/views/base_view.h"
#include "gui/views/view_parts.h"
#include "gui/widgets/sortable_table.h"
#include "gui/widgets/tool_tip.h"

// The window's menu bar and navigation bar, and the "Ansicht" menu's table entries.

namespace mcd::gui {

namespace {

struct NavEntry {
    const char* key;
    const char* text;
    const char* tip;
};

constexpr NavEntry MAIN_BUTTONS[] = {
    {"assistant", "&Prüfen", "Einzeldatei wählen, Bericht prüfen und Neuanalyse vorbereiten."},
    {"workbench", "E&rgebnisse", "Aktuellen VirusTotal-Bericht und alle Prüfsoftware-Ergebnisse anzeigen."},
    {"case", "&Meldungen", "Nachweise und Hersteller-Meldebegleiter vorbereiten."},
    {"tracking", "Me&ldestand",
     "Gemeldete Funde verfolgen: gesendet, nachgeprüft, bereinigt – je Hersteller."},
    {"automation", "A&utomatik", "Prüfung und Neuanalyse automatisch ausführen."},
    {"history", "&Berichtsverlauf", "Gespeicherte Ordner-, Windows- und Webseitenläufe anzeigen."},
};

constexpr NavEntry SCAN_BUTTONS[] = {
    {"folder", "&Ordner", "Alle EXE-Dateien eines Ordners und seiner Unterordner prüfen."},
    {"website", "&Webseite", "EXE im freigegebenen URL-Unterbaum suchen und prüfen."},
    {"windows", "W&indows", "Installierte Windows-Anwendungen per Hash prüfen."},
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

    QMenu* file = bar->addMenu(QStringLiteral("&Datei"));
    file->setObjectName(QStringLiteral("menuDatei"));
    add_action(file, QStringLiteral("&Datei wählen…"), "actionChooseFile", [this] {
        file_commands_->choose_file();
    })->setShortcut(QKeySequence::Open);
    add_action(file, QStringLiteral("&Bericht prüfen"), "actionCheckReport",
               [this] { file_commands_->check_report(); });
    add_action(file, QStringLiteral("&Automatiklauf starten"), "actionStartAutomatic",
               [this] { file_commands_->start_automatic(std::nullopt, false); });
    file->addSeparator();
    choose_folder_action_ = add_action(file, QStringLiteral("&Ordner wählen…"), "actionChooseFolder",
                                       [this] { folder_runs_->choose_folder(); });
    choose_folder_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    folder_run_action_ = add_action(file, QStringLiteral("Ordner&lauf starten"), "actionStartFolderRun",
                                    [this] { folder_runs_->start_folder_run(true); });
    website_run_action_ =
        add_action(file, QStringLiteral("&Webseiten-Scan starten"), "actionStartWebsiteScan",
                   [this] { website_scans_->start_website_scan(true, std::nullopt); });
    add_action(file, QStringLiteral("W&indows-Anwendungen prüfen…"), "actionWindowsScan",
               [this] { windows_runs_->start_windows_scan(); });
    file->addSeparator();
    add_action(file, QStringLiteral("B&eenden"), "actionQuit", [this] {
        close_window();
    })->setShortcut(QKeySequence::Quit);

    QMenu* view_menu = bar->addMenu(QStringLiteral("&Ansicht"));
    view_menu->setObjectName(QStringLiteral("menuAnsicht"));
    add_action(view_menu, QStringLiteral("A&ssistent"), "actionViewAssistant",
               [this] { switch_view("assistant"); });
    add_action(view_menu, QStringLiteral("&Prüfwerkbank"), "actionViewWorkbench",
               [this] { switch_view("workbench"); });
    add_action(view_menu, QStringLiteral("&Fallakte"), "actionViewCase", [this] { switch_view("case"); });
    add_action(view_menu, QStringLiteral("Meldungen &verfolgen"), "actionViewTracking",
               [this] { switch_view("tracking"); });
    add_action(view_menu, QStringLiteral("A&utomatiklauf"), "actionViewAutomation",
               [this] { switch_view("automation"); });
    add_action(view_menu, QStringLiteral("&Ordnerlauf"), "actionViewFolder",
               [this] { switch_view("folder"); });
    view_menu->addSeparator();
    add_action(view_menu, QStringLiteral("Spa&lten"), "actionColumns", [this] { focus_table_columns(); });
    add_action(view_menu, QStringLiteral("U&mbruch"), "actionWrap", [this] { toggle_current_wrap(); });
    add_action(view_menu, QStringLiteral("&Breite optimieren"), "actionOptimize",
               [this] { optimize_current_table(); });

    QMenu* extras = bar->addMenu(QStringLiteral("&Extras"));
    extras->setObjectName(QStringLiteral("menuExtras"));
    add_action(extras, QStringLiteral("API-&Schlüssel…"), "actionApiKey",
               [this] { key_commands_->open_key_dialog(); });
    add_action(extras, QStringLiteral("API-Schlüssel &prüfen"), "actionApiStatus",
               [this] { info_commands_->show_api_status(); });
    add_action(extras, QStringLiteral("Absender und Pro&dukt…"), "actionAuthorSettings",
               [this] { key_commands_->open_author_settings(); });
    add_action(extras, QStringLiteral("&Freigaberegeln…"), "actionReleaseRules",
               [this] { key_commands_->open_release_settings(); });
    full_auto_action_ =
        add_action(extras, QStringLiteral("&Vollautomatik für Uploads eigener Dateien"), "actionFullAuto",
                   [this] { file_commands_->toggle_full_auto_from_menu(full_auto_action_->isChecked()); });
    full_auto_action_->setCheckable(true);
    windows_upload_action_ = add_action(
        extras, QStringLiteral("Unbekannte &Windows-EXE ebenfalls hochladen"), "actionWindowsUpload",
        [this] { file_commands_->toggle_windows_upload_from_menu(windows_upload_action_->isChecked()); });
    windows_upload_action_->setCheckable(true);
    sync_upload_menu_checks();
    add_action(extras, QStringLiteral("&Umgebungsstatus anzeigen"), "actionEnvironment",
               [this] { info_commands_->show_environment_status(); });
    add_action(extras, QStringLiteral("Webseiten-&Cache verwalten…"), "actionCacheSettings",
               [this] { info_commands_->show_cache_settings(); });
    add_action(extras, QStringLiteral("Daten&ordner öffnen"), "actionDataFolder",
               [this] { info_commands_->open_data_folder(); });
    add_action(extras, QStringLiteral("Bekannte &Berichte und Laufverlauf…"), "actionRunData",
               [this] { folder_runs_->open_folder_run_data(); });
    add_action(extras, QStringLiteral("Sic&herungs- und Versions-EXE…"), "actionBackupCandidates",
               [this] { folder_runs_->open_backup_candidates(); });

    QMenu* help = bar->addMenu(QStringLiteral("&Hilfe"));
    help->setObjectName(QStringLiteral("menuHilfe"));
    add_action(help, QStringLiteral("&Hilfe"), "actionHelp", [this] {
        info_commands_->show_help();
    })->setShortcut(QKeySequence::HelpContents);
    add_action(help, QStringLiteral("&Tastenkürzel"), "actionShortcuts", [this] { show_shortcuts(); });
    add_action(help, QStringLiteral("&Datenschutz"), "actionPrivacy",
               [this] { info_commands_->show_privacy(); });
    help->addSeparator();
    add_action(help, QStringLiteral("&Info"), "actionAbout", [this] { info_commands_->show_about(); });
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
            button->setIcon(QIcon(images_.icon));
            button->setIconSize(QSize(16, 16));
        }
        set_style(button, Style::Nav);
        new ToolTip(button, QString::fromUtf8(entry.tip));
        nav_buttons_.emplace_back(entry.key, button);
        return button;
    };
    const auto action_for = [this](const std::string& key) -> std::function<void()> {
        if (key == "history") {
            return [this] { folder_runs_->open_folder_run_data(); };
        }
        if (key == "windows") {
            return [this] { windows_runs_->start_windows_scan(); };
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
