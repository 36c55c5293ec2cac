// The window by keyboard: shortcuts, mnemonics, the shortcut list, the tables' row menu and copy command
// against a real folder run, and the tables' layouts across a restart.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include <gmock/gmock.h>

#include <set>

#include "gui/dialogs/shortcuts_dialog.h"
#include "gui/keyboard/mnemonics.h"
#include "gui/views/base_view.h"
#include "gui/widgets/sortable_table.h"
#include "scans/scan_fixture.h"

namespace mcd::gui::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

void activate(MainWindow& window) {
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

QMenu* menu_of(MainWindow& window, const char* object_name) {
    return window.findChild<QMenu*>(QString::fromLatin1(object_name));
}

// The window's keys go to the widget that has the focus, as the user's do.
void press(MainWindow& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &window;
    QTest::keyClick(target, key, modifiers);
}

void close_popups() {
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
}

TEST_F(ScanWindowTest, ShortcutsSwitchViewsOpenChoosersAndTheMenuBar) {
    MainWindow& window = open_scan_window();
    activate(window);

    // Ctrl+1 … Ctrl+9 press the navigation's buttons in their order.
    const std::vector<std::pair<Qt::Key, std::string>> views = {
        {Qt::Key_2, "workbench"}, {Qt::Key_3, "case"},    {Qt::Key_4, "tracking"},  {Qt::Key_5, "automation"},
        {Qt::Key_7, "folder"},    {Qt::Key_8, "website"}, {Qt::Key_1, "assistant"},
    };
    for (const auto& [key, view] : views) {
        press(window, key, Qt::ControlModifier);
        EXPECT_EQ(window.current_view(), view);
    }
    press(window, Qt::Key_6, Qt::ControlModifier);
    QWidget* history = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        history = window.findChild<QWidget*>(QStringLiteral("runHistory"));
        return history != nullptr && history->isVisible();
    }));
    history->close();
    activate(window);
    press(window, Qt::Key_9, Qt::ControlModifier);
    ASSERT_FALSE(dialogs.calls().empty());
    EXPECT_EQ(dialogs.calls().back().title, "Windows-Anwendungen prüfen");

    // The platform's Open key chooses a file, Ctrl+Shift+O a folder.
    dialogs.choose(std::nullopt);
    press(window, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(dialogs.calls().back().kind, "file");
    dialogs.choose(std::nullopt, CHOOSE_TITLE);
    press(window, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(dialogs.calls().back().kind, "folder");

    // Alt and a letter presses its button or opens its menu; F10 opens the first menu.
    // A button's mnemonic clicks it as the style animates it, a moment later.
    press(window, Qt::Key_O, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.current_view() == "folder"; }, 2000));
    press(window, Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.current_view() == "workbench"; }, 2000));
    press(window, Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), menu_of(window, "menuHilfe"));
    close_popups();
    press(window, Qt::Key_F10);
    EXPECT_EQ(QApplication::activePopupWidget(), menu_of(window, "menuDatei"));
    close_popups();
    activate(window);

    // Ctrl+F puts the focus into the shown table's filter.
    window.switch_view("folder");
    press(window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), window.view("folder")->table()->filter_field());
    // F5 starts the shown view's run: without a chosen folder it asks for one first.
    const std::size_t before = dialogs.calls().size();
    dialogs.choose(std::nullopt, CHOOSE_TITLE);
    press(window, Qt::Key_F5);
    ASSERT_EQ(dialogs.calls().size(), before + 1);
    EXPECT_EQ(dialogs.calls().back().kind, "folder");
    // Esc while nothing runs asks nothing.
    press(window, Qt::Key_Escape);
    EXPECT_EQ(dialogs.calls().size(), before + 1);
}

TEST_F(ScanWindowTest, EveryMenuEntryAndMainButtonHasAMnemonicOfItsOwn) {
    MainWindow& window = open_scan_window();
    std::set<QChar> window_level;
    for (QAction* menu : window.menuBar()->actions()) {
        const QChar letter = mnemonic_of(menu->text());
        ASSERT_FALSE(letter.isNull()) << menu->text().toStdString();
        EXPECT_TRUE(window_level.insert(letter).second) << menu->text().toStdString();
        std::set<QChar> in_menu;
        for (QAction* entry : menu->menu()->actions()) {
            if (entry->isSeparator()) {
                continue;
            }
            const QChar entry_letter = mnemonic_of(entry->text());
            ASSERT_FALSE(entry_letter.isNull()) << entry->text().toStdString();
            EXPECT_TRUE(in_menu.insert(entry_letter).second) << entry->text().toStdString();
        }
    }
    for (const std::string& key : MainWindow::view_keys()) {
        SCOPED_TRACE(key);
        window.switch_view(key);
        std::set<QChar> letters = window_level;
        QList<QAbstractButton*> buttons =
            window.findChild<QWidget*>(QStringLiteral("navigationBar"))->findChildren<QAbstractButton*>();
        for (QAbstractButton* button : window.view(key)->findChildren<QAbstractButton*>()) {
            buttons.push_back(button);
        }
        for (QAbstractButton* button : buttons) {
            if (!button->isVisibleTo(&window) || button->text().isEmpty()) {
                continue;
            }
            const QChar letter = mnemonic_of(button->text());
            const bool main_button = qobject_cast<QPushButton*>(button) != nullptr &&
                                     button->parentWidget()->objectName() != QStringLiteral("tableToolbar");
            if (main_button) {
                EXPECT_FALSE(letter.isNull()) << button->text().toStdString() << " among " << [&] {
                    std::string all;
                    for (QAbstractButton* other : buttons) {
                        all += other->text().toStdString() + " | ";
                    }
                    return all;
                }();
            }
            if (!letter.isNull()) {
                EXPECT_TRUE(letters.insert(letter).second) << button->text().toStdString();
            }
        }
        for (QLabel* label : window.view(key)->findChildren<QLabel*>()) {
            if (label->buddy() != nullptr && label->isVisibleTo(&window)) {
                EXPECT_TRUE(letters.insert(mnemonic_of(label->text())).second) << label->text().toStdString();
            }
        }
    }
}

TEST_F(ScanWindowTest, TheShortcutListNamesEveryShortcutOfTheWindow) {
    MainWindow& window = open_scan_window();
    window.findChild<QAction*>(QStringLiteral("actionShortcuts"))->trigger();
    auto* dialog = window.findChild<ShortcutsDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Tastenkürzel");
    const QStringList listed = dialog->listed_keys();
    std::size_t with_keys = 0;
    for (const QAction* action : window.findChildren<QAction*>()) {
        if (action->shortcut().isEmpty()) {
            continue;
        }
        ++with_keys;
        EXPECT_TRUE(listed.contains(action->shortcut().toString(QKeySequence::NativeText)))
            << action->objectName().toStdString();
    }
    EXPECT_GE(with_keys, 15U);  // F10, F5, Esc, Ctrl+F, Ctrl+1 … 9, Open, Ctrl+Shift+O, F1
    for (const QKeySequence& table_key :
         {QKeySequence(QKeySequence::Copy), QKeySequence(Qt::CTRL | Qt::Key_Tab)}) {
        EXPECT_TRUE(listed.contains(table_key.toString(QKeySequence::NativeText)));
    }
    dialog->close();
}

TEST_F(ScanWindowTest, TheRowMenuAndCtrlCPutTheRowsTextOnTheClipboardAndOpenWhatTheRowNames) {
    start_standin(mcd::testing::StandinOptions().with_fixture(write_detecting_fixture(dir.path() / "fx")));
    const fs::path folder = dir.path() / "builds";
    write_file(folder / "app.exe", "MCD-STANDIN-DETECT app");
    write_file(folder / "sub" / "other.exe", "other");
    MainWindow& window = open_scan_window();
    window.switch_view("folder");
    dialogs.choose(folder, CHOOSE_TITLE);
    dialogs.answer(Answer::Yes, "Ordner-Upload bestätigen");
    folder_view(window).start_button()->click();
    wait_idle(window);
    SortableTable* table = window.view("folder")->table();
    ASSERT_EQ(table->row_count(), 2U);
    // The flagged file is the first row; its record gives the texts.
    const auto& records = window.state().folder_records;
    const auto found = std::find_if(records.begin(), records.end(), [](const core::FolderFileResult& record) {
        return record.status == "warning";
    });
    ASSERT_NE(found, records.end());
    const core::FolderFileResult flagged = *found;
    ASSERT_EQ(table->model()->row_at(0).at("sha256_full"), flagged.sha256());

    const auto trigger = [&](int row, const std::string& entry) {
        QMenu* menu = table->open_row_menu(table->tree()->visualRect(table->model()->index(row, 1)).center());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (action->text().toStdString() == entry) {
                ASSERT_TRUE(action->isEnabled()) << entry;
                action->trigger();
            }
        }
        menu->close();
    };
    trigger(0, "SHA-256 kopieren");
    EXPECT_EQ(dialogs.clipboard, flagged.sha256());
    trigger(0, "Pfad kopieren");
    EXPECT_EQ(dialogs.clipboard, (folder / "app.exe").string());
    trigger(1, "Pfad kopieren");
    EXPECT_EQ(dialogs.clipboard, (folder / "sub" / "other.exe").string());

    trigger(1, "Ordner öffnen");
    EXPECT_EQ(last_call("path")->text, (folder / "sub").string());
    trigger(0, "VirusTotal-Bericht öffnen");
    EXPECT_THAT(last_call("url")->text, HasSubstr(flagged.sha256()));
    // A desktop that cannot open them is told to the user.
    dialogs.desktop_opens = false;
    trigger(0, "Ordner öffnen");
    EXPECT_EQ(calls_of("error", "Ordner öffnen"), 1U);
    EXPECT_THAT(last_call("error")->text, HasSubstr(folder.string()));
    trigger(0, "VirusTotal-Bericht öffnen");
    EXPECT_EQ(calls_of("error", PAGE_NOT_OPENED_TITLE), 1U);
    EXPECT_THAT(last_call("error")->text, HasSubstr(flagged.sha256()));
    dialogs.desktop_opens = true;

    // "Meldung vorbereiten" writes the vendor texts of the row's file, which becomes the current one.
    trigger(0, "Meldung vorbereiten");
    EXPECT_EQ(calls_of("information", "Meldungen vorbereitet"), 1U);
    ASSERT_TRUE(window.state().local_file.has_value());
    EXPECT_EQ(window.state().local_file->sha256, flagged.sha256());

    // Ctrl+C on the table: the selected row under a heading line, tab-separated.
    activate(window);
    table->tree()->setFocus();
    table->tree()->selectRow(1);
    QTest::keyClick(table->tree(), Qt::Key_C, Qt::ControlModifier);
    const std::string copied = dialogs.clipboard;
    EXPECT_THAT(copied, ::testing::StartsWith("Status\tDatei\tRelativer Pfad\tPfade\tWarnungen\t"));
    EXPECT_THAT(copied, HasSubstr("\tother.exe\t"));
    EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 2);
}

TEST_F(ScanWindowTest, EscAsksBeforeItStopsTheRunningRun) {
    set_env("MCD_DEV_MIN_INTERVAL", "0.4");
    start_standin();
    const fs::path folder = dir.path() / "many";
    for (int index = 0; index < 8; ++index) {
        write_file(folder / ("tool" + std::to_string(index) + ".exe"), "content " + std::to_string(index));
    }
    MainWindow& window = open_scan_window();
    FolderView& view = folder_view(window);
    window.switch_view("folder");
    activate(window);
    dialogs.choose(folder, CHOOSE_TITLE);
    view.hash_radio()->click();
    view.start_button()->click();
    ASSERT_TRUE(window.work().busy());

    dialogs.answer(Answer::No, "Auftrag abbrechen");
    press(window, Qt::Key_Escape);
    EXPECT_TRUE(window.work().busy());
    dialogs.answer(Answer::Yes, "Auftrag abbrechen");
    press(window, Qt::Key_Escape);
    wait_idle(window);
    EXPECT_EQ(calls_of("question", "Auftrag abbrechen"), 2U);
    EXPECT_THAT(window.state().run_status, HasSubstr("Abgebrochen"));
    EXPECT_LT(window.state().folder_records.size(), 8U);
}

TEST_F(ScanWindowTest, TableLayoutsAreKeptAcrossARestart) {
    core::TableLayout changed;
    {
        MainWindow& window = open_scan_window();
        window.switch_view("folder");
        SortableTable* table = window.view("folder")->table();
        QHeaderView* header = table->tree()->horizontalHeader();
        header->moveSection(header->visualIndex(table->model()->column_of("warnings")), 1);
        table->set_column_visible("signature", false);
        header->resizeSection(table->model()->column_of("findings"), 410);
        table->sort_by("warnings");
        table->sort_by("warnings");
        changed = table->layout();
        window.close_window();  // saves what changed within the last second
    }
    ASSERT_EQ(saved_settings().table_layouts.count("folderTable"), 1U);
    EXPECT_EQ(saved_settings().table_layouts.at("folderTable"), changed);

    owned_window.reset();
    MainWindow& again = open_scan_window();
    again.switch_view("folder");
    SortableTable* table = again.view("folder")->table();
    const QHeaderView* header = table->tree()->horizontalHeader();
    EXPECT_EQ(header->logicalIndex(1), table->model()->column_of("warnings"));
    EXPECT_FALSE(table->column_visible("signature"));
    EXPECT_EQ(table->sort_column(), "warnings");
    EXPECT_TRUE(table->sort_reverse());
    // The widths follow the table's width, which is the same at the same window size.
    EXPECT_NEAR(header->sectionSize(table->model()->column_of("findings")), 410, 2);
    // The other tables were not touched and keep their defaults.
    EXPECT_EQ(again.view("website")->table()->sort_column(), "");
}

}  // namespace
}  // namespace mcd::gui::testing
