// The run history and the backup overview belong to the main window: they stay above it (its window is
// their transient parent) and close with it.

#include <QPointer>
#include <QWindow>

#include <gtest/gtest.h>

#include <vector>

#include "gui/commands/folder_run_commands.h"
#include "gui/dialogs/scan_dialogs.h"
#include "window/window_fixture.h"

namespace mcd::gui::testing {
namespace {

TEST_F(WindowTest, RunHistoryAndBackupWindowsStayAboveTheWindowAndCloseWithIt) {
    MainWindow& window = open_window();
    window.folder_runs().open_folder_run_data();
    window.folder_runs().open_backup_candidates();
    QApplication::processEvents();
    std::vector<QPointer<TableDialog>> owned;
    for (const char* name : {"runHistory", "backupCandidates"}) {
        auto* dialog = window.findChild<TableDialog*>(QString::fromLatin1(name));
        ASSERT_NE(dialog, nullptr) << name;
        EXPECT_TRUE(dialog->isVisible()) << name;
        EXPECT_FALSE(dialog->isModal()) << name;
        ASSERT_NE(dialog->windowHandle(), nullptr) << name;
        EXPECT_EQ(dialog->windowHandle()->transientParent(), window.windowHandle()) << name;
        owned.emplace_back(dialog);
    }

    window.close_window();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<TableDialog>& dialog : owned) {
        EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
    }
}

}  // namespace
}  // namespace mcd::gui::testing
