#include "gui/main_window.h"

#include <QAction>
#include <QKeySequence>
#include <QMenuBar>
#include <QPushButton>

#include <filesystem>

#include "core/support/logging.h"
#include "gui/commands/report_commands.h"
#include "gui/commands/row_commands.h"
#include "gui/dialogs/dialogs.h"
#include "gui/dialogs/shortcuts_dialog.h"
#include "gui/keyboard/keyboard_conventions.h"
#include "gui/keyboard/mnemonics.h"
#include "gui/main_window_crash.h"
#include "gui/style/styles.h"
#include "gui/views/base_view.h"
#include "gui/widgets/sortable_table.h"

// The window's keyboard: shortcuts, mnemonics and the "Tastenkürzel" list; and its result tables' row
// commands and kept layouts.

namespace mcd::gui {

namespace {

constexpr int LAYOUT_SAVE_DELAY_MS = 1000;

QString native(const QKeySequence& keys) {
    return keys.toString(QKeySequence::NativeText);
}

}  // namespace

QAction* MainWindow::add_shortcut(const QKeySequence& keys, const char* object_name,
                                  std::function<void()> action) {
    auto* entry = new QAction(this);
    entry->setObjectName(QString::fromLatin1(object_name));
    entry->setShortcut(keys);
    entry->setShortcutContext(Qt::WindowShortcut);
    connect(entry, &QAction::triggered, this, guarded(std::move(action), "einem Tastenkürzel"));
    addAction(entry);
    return entry;
}

void MainWindow::build_keyboard() {
    KeyboardConventions::install();
    add_shortcut(QKeySequence(Qt::Key_F10), "actionOpenMenuBar", [this] {
        if (!menuBar()->actions().isEmpty()) {
            menuBar()->setActiveAction(menuBar()->actions().front());
        }
    });
    add_shortcut(QKeySequence(Qt::Key_F5), "actionStartCurrent", [this] { start_current_view(); });
    add_shortcut(QKeySequence(Qt::Key_Escape), "actionStopJob", [this] { stop_job_after_asking(); });
    add_shortcut(QKeySequence::Find, "actionFindInTable", [this] { focus_current_filter(); });
    for (std::size_t index = 0; index < nav_buttons_.size() && index < 9; ++index) {
        const std::string name = "actionNav" + std::to_string(index + 1);
        QPushButton* button = nav_buttons_[index].second;
        QAction* entry = add_shortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + index)),
                                      name.c_str(), [button] { button->click(); });
        entry->setText(shown_text(button->text()));
    }
    window_letters_ = assign_menu_bar_mnemonics(menuBar());
    for (const auto& [key, button] : nav_buttons_) {
        const QChar letter = mnemonic_of(button->text());
        if (!letter.isNull()) {
            window_letters_ += letter;
        }
    }
    // Every table's filter field answers to Alt+F.
    window_letters_ += QLatin1Char('f');
    window_letters_ = assign_mnemonics(findChild<QWidget*>(QStringLiteral("navigationBar")), window_letters_);
}

void MainWindow::apply_view_mnemonics(const std::string& key) {
    if (BaseView* shown = view(key)) {
        assign_mnemonics(shown, window_letters_);
    }
}

void MainWindow::start_current_view() {
    BaseView* shown = view(current_view_);
    if (shown == nullptr) {
        return;
    }
    for (QPushButton* button : shown->findChildren<QPushButton*>()) {
        if (has_style(button, Style::Primary) && button->isVisibleTo(shown) && button->isEnabled()) {
            button->click();
            return;
        }
    }
}

void MainWindow::stop_job_after_asking() {
    if (!work_->busy()) {
        return;
    }
    if (dialogs_->ask_yes_no("Auftrag abbrechen",
                             "Den laufenden Auftrag am nächsten sicheren Punkt abbrechen?\n\n"
                             "Bereits gespeicherte Ergebnisse bleiben erhalten.",
                             false, this) &&
        work_->busy()) {
        work_->cancel();
    }
}

void MainWindow::focus_current_filter() {
    BaseView* shown = view(current_view_);
    if (SortableTable* table = shown != nullptr ? shown->table() : nullptr) {
        table->focus_filter();
    }
}

std::vector<ShortcutEntry> MainWindow::shortcut_entries() const {
    std::vector<ShortcutEntry> entries;
    const auto heading = [&entries](const QString& text) { entries.push_back({{}, text}); };
    // A command without keys on this platform (no quit key on Windows) gets no line.
    const auto add = [&entries](const QString& keys, const QString& meaning) {
        if (!keys.isEmpty()) {
            entries.push_back({keys, meaning});
        }
    };
    const auto action_keys = [this](const char* name) {
        const auto* action = findChild<QAction*>(QString::fromLatin1(name));
        return action != nullptr ? native(action->shortcut()) : QString();
    };
    heading(QStringLiteral("Menüs und Schaltflächen"));
    add(QStringLiteral("Alt+Buchstabe"),
        QStringLiteral("Menü, Menüeintrag oder Schaltfläche mit dem unterstrichenen Buchstaben"));
    add(action_keys("actionOpenMenuBar"), QStringLiteral("Menüleiste öffnen"));
    heading(QStringLiteral("Befehle"));
    add(action_keys("actionChooseFile"), QStringLiteral("Datei wählen…"));
    add(action_keys("actionChooseFolder"), QStringLiteral("Ordner wählen…"));
    add(action_keys("actionStartCurrent"),
        QStringLiteral("Prüfung oder Lauf der angezeigten Ansicht starten"));
    add(action_keys("actionStopJob"), QStringLiteral("Laufenden Auftrag nach Rückfrage abbrechen"));
    add(action_keys("actionHelp"), QStringLiteral("Hilfe"));
    add(action_keys("actionQuit"), QStringLiteral("Beenden"));
    heading(QStringLiteral("Ansichten (in der Reihenfolge der Navigation)"));
    for (std::size_t index = 0; index < nav_buttons_.size() && index < 9; ++index) {
        const std::string name = "actionNav" + std::to_string(index + 1);
        if (const auto* action = findChild<QAction*>(QString::fromStdString(name))) {
            add(native(action->shortcut()), action->text());
        }
    }
    heading(QStringLiteral("Tabellen"));
    add(action_keys("actionFindInTable"), QStringLiteral("Zum Filter der Tabelle"));
    add(native(QKeySequence::Copy),
        QStringLiteral("Ausgewählte Zeilen kopieren (mit Spaltenköpfen, durch Tabulatoren getrennt)"));
    add(QStringLiteral("Eingabe"), QStringLiteral("Ausgewählte Zeile öffnen, wie ein Doppelklick"));
    add(native(QKeySequence(Qt::SHIFT | Qt::Key_F10)) + QStringLiteral(" / Menütaste"),
        QStringLiteral("Menü der ausgewählten Zeile öffnen"));
    heading(QStringLiteral("Eingabefelder"));
    add(QStringLiteral("Tab / Umschalt+Tab"),
        QStringLiteral("Zum nächsten oder vorigen Feld, auch aus mehrzeiligen Textfeldern"));
    add(native(QKeySequence(Qt::CTRL | Qt::Key_Tab)),
        QStringLiteral("Tabulatorzeichen in ein mehrzeiliges Textfeld einfügen"));
    return entries;
}

ShortcutsDialog* MainWindow::show_shortcuts() {
    auto* dialog = new ShortcutsDialog(this, shortcut_entries());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

void MainWindow::wire_tables() {
    for (const auto& [key, view] : views_) {
        SortableTable* table = view->table();
        if (table == nullptr) {
            continue;
        }
        const RowSource source = key == "folder"    ? RowSource::folder
                                 : key == "website" ? RowSource::website
                                                    : RowSource::engines;
        row_commands_.push_back(std::make_unique<RowCommands>(*context_, *report_commands_, source));
        table->set_table_actions(row_commands_.back().get());
        const auto kept = settings_.table_layouts.find(table->objectName().toStdString());
        if (kept != settings_.table_layouts.end()) {
            table->apply_layout(kept->second);
        }
        connect(table, &SortableTable::layout_changed, this, [this] { layout_save_.start(); });
    }
    layout_save_.setSingleShot(true);
    layout_save_.setInterval(LAYOUT_SAVE_DELAY_MS);
    connect(&layout_save_, &QTimer::timeout, this,
            guarded([this] { save_table_layouts(); }, "dem Speichern"));
}

void MainWindow::save_table_layouts() {
    layout_save_.stop();
    for (const auto& [key, view] : views_) {
        if (const SortableTable* table = view->table()) {
            settings_.table_layouts[table->objectName().toStdString()] = table->layout();
        }
    }
    try {
        settings_store_.save(settings_);
    } catch (const std::exception& error) {
        // Only the look of the tables is lost; a message box would interrupt for nothing.
        support::log_warning(std::string("Tabellenansicht konnte nicht gespeichert werden: ") + error.what());
    }
}

}  // namespace mcd::gui
