// Every view of the real window fits the window's smallest size and a large one, with DejaVu Sans and with
// Wine's Tahoma (when installed): no sideways scrolling, no label or button text cut, no control past an
// edge. MCD_LAYOUT_SHOTS=FOLDER also writes each case as PNG there, to look at.

#include <QApplication>
#include <QDir>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <QAction>

#include <functional>

#include "gui/commands/folder_run_commands.h"
#include "gui/commands/report_commands.h"
#include "gui/commands/upload_review_commands.h"
#include "gui/dialogs/scan_dialogs.h"
#include "gui/rows/result_rows.h"
#include "gui/state/api_key.h"
#include "gui/state/work_controller.h"
#include "gui/views/base_view.h"
#include "gui/widgets/scrollable_view.h"
#include "gui/widgets/sortable_table.h"
#include "gui/widgets/status_bar_frame.h"
#include "support/layout_faults.h"
#include "window/filled_window.h"
#include "window/window_fixture.h"

namespace mcd::gui::testing {
namespace {

namespace fs = std::filesystem;

const std::vector<QSize> SIZES = {{1080, 720}, {1600, 1000}};

void save_shot(QWidget& window, const std::string& name) {
    const char* folder = std::getenv("MCD_LAYOUT_SHOTS");
    if (folder == nullptr || *folder == '\0') {
        return;
    }
    QDir().mkpath(QString::fromUtf8(folder));
    window.grab().save(QString::fromUtf8(folder) + QLatin1Char('/') + QString::fromStdString(name) +
                       QStringLiteral(".png"));
}

class LayoutFitTest : public WindowTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        if (GetParam()) {
            if (!add_tahoma()) {
                GTEST_SKIP() << "Wines Tahoma (Paket fonts-wine) ist nicht installiert.";
            }
            ASSERT_EQ(tahoma_resolves_to(), "Tahoma");
        } else {
            ASSERT_NE(tahoma_resolves_to(), "Tahoma");
        }
    }
    void TearDown() override {
        WindowTest::TearDown();
        remove_tahoma();
    }
    std::string font_name() const { return GetParam() ? "tahoma" : "dejavu"; }
};

TEST_P(LayoutFitTest, EveryViewFitsTheSmallestAndALargeWindow) {
    MainWindow& window = open_window();
    fill_state(window);
    for (const QSize& size : SIZES) {
        window.resize(size);
        settle_layout();
        ASSERT_EQ(window.size(), size);
        for (const std::string& key : MainWindow::view_keys()) {
            window.switch_view(key);
            settle_layout();
            const std::string where = font_name() + " " + std::to_string(size.width()) + "x" +
                                      std::to_string(size.height()) + " " + key;
            save_shot(window, font_name() + "-" + std::to_string(size.width()) + "-" + key);
            EXPECT_EQ(window.scroll()->horizontalScrollBar()->maximum(), 0) << where;
            const std::vector<std::string> faults = layout_faults(&window);
            EXPECT_TRUE(faults.empty()) << where << fault_text(faults);
        }
        // A long activity message with a path: it wraps across the status bar's width, in a few lines.
        window.show_status(
            "Webseitenlauf abgeschlossen: 3 EXE-Links, 3 eindeutige Dateien, 1 Uploads, 1 mit Meldung, 2 "
            "ohne "
            "Meldung, 0 unbekannt, 0 Fehler. HTML-Protokoll: /home/autor/.local/share/TidewrightSoftware/"
            "MerliconDesk/website-runs/state/e936d0e75bed182d.html-urls.txt");
        settle_layout();
        const std::vector<std::string> faults = layout_faults(&window);
        EXPECT_TRUE(faults.empty()) << font_name() << " status " << fault_text(faults);
        const QWidget* bar = window.findChild<QWidget*>(QStringLiteral("statusBar"));
        EXPECT_LE(bar->height(), 5 * bar->fontMetrics().lineSpacing()) << font_name() << " " << size.width();
    }
}

// Runs the window's menu entry.
void trigger(MainWindow& window, const char* action) {
    window.findChild<QAction*>(QString::fromLatin1(action))->trigger();
}

// The dialog of the window that is shown now (the newest one when several are).
QWidget* shown_dialog(MainWindow& window) {
    QWidget* found = nullptr;
    for (QWidget* candidate : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (candidate->isWindow() && candidate->isVisible()) {
            found = candidate;
        }
    }
    return found;
}

std::vector<core::FolderRunRow> saved_runs() {
    std::vector<core::FolderRunRow> runs;
    for (int index = 0; index < 8; ++index) {
        core::FolderRunRow run;
        run.path = "/home/autor/.local/share/TidewrightSoftware/MerliconDesk/folder-runs/archiv/run-" +
                   std::to_string(index) + ".json";
        run.root = "/home/autor/projekte/Werkzeugkasten/auslieferung/2026-12-Versionsstand";
        run.started_at = "2026-12-1" + std::to_string(index) + " 09:15:00";
        run.completed_at = index == 0 ? "" : run.started_at;
        run.phase = index == 0 ? "upload" : "completed";
        run.files_found = 300 + index;
        run.warnings = index % 3;
        run.errors = index % 2;
        run.clean = 280;
        run.unknown = 4;
        run.records = core::Json::object();
        run.records["b" + std::to_string(index)] = {
            {"skip_reason", "Sicherungs- oder Versionsname: nicht automatisch hochgeladen"},
            {"paths", {run.root + "/archiv/Werkzeugkasten-Setup-x64-2.3.0-alt.exe"}}};
        runs.push_back(std::move(run));
    }
    return runs;
}

// Every dialog of the window, as it opens and on a screen of the window's smallest size.
TEST_P(LayoutFitTest, EveryDialogFitsAsItOpensWithinTheSmallestWindowSize) {
    MainWindow& window = open_window();
    fill_state(window);
    window.resize(1080, 720);
    window.switch_view("folder");
    settle_layout();
    const std::vector<std::pair<std::string, std::function<void()>>> openers = {
        {"help", [&] { trigger(window, "actionHelp"); }},
        {"privacy", [&] { trigger(window, "actionPrivacy"); }},
        {"environment", [&] { trigger(window, "actionEnvironment"); }},
        {"about", [&] { trigger(window, "actionAbout"); }},
        {"shortcuts", [&] { trigger(window, "actionShortcuts"); }},
        {"cache", [&] { trigger(window, "actionCacheSettings"); }},
        {"api-key", [&] { trigger(window, "actionApiKey"); }},
        {"author", [&] { trigger(window, "actionAuthorSettings"); }},
        {"release-rules", [&] { trigger(window, "actionReleaseRules"); }},
        {"run-history",
         [&] {
             window.folder_runs().open_folder_run_data();
             settle_layout();  // its own read of the empty store comes first
             window.findChild<TableDialog*>(QStringLiteral("runHistory"))
                 ->table()
                 ->set_rows(run_history_rows(saved_runs()));
         }},
        {"backup-candidates",
         [&] {
             window.folder_runs().open_backup_candidates();
             settle_layout();
             window.findChild<TableDialog*>(QStringLiteral("backupCandidates"))
                 ->table()
                 ->set_rows(backup_candidate_rows(saved_runs()));
         }},
        {"upload-review", [&] { window.upload_review().open_upload_review("folder", ""); }},
        {"row-details",
         [&] { window.report_commands().show_row_details(report_rows(window.state(), true).front()); }},
    };
    for (const auto& [name, open] : openers) {
        open();
        settle_layout();
        QWidget* dialog = shown_dialog(window);
        ASSERT_NE(dialog, nullptr) << name;
        const std::string where = font_name() + " " + name;
        save_shot(*dialog, font_name() + "-dialog-" + name);
        const std::vector<std::string> faults = layout_faults(dialog);
        EXPECT_TRUE(faults.empty()) << where << " " << dialog->width() << "×" << dialog->height()
                                    << fault_text(faults);
        // No larger than the window's smallest size, so it fits every screen the window fits.
        EXPECT_LE(dialog->width(), 1080) << where;
        EXPECT_LE(dialog->height(), 720) << where;
        dialog->close();
        settle_layout();
    }
}

// A finished run's summary is the status bar's longest text and the found key the longest key status: the
// bar keeps to a line for each row and cuts neither text, so the results table keeps its height.
TEST_P(LayoutFitTest, TheStatusBarKeepsToTwoRowsWithARunSummary) {
    MainWindow& window = open_window();
    window.state().api_status = API_STATUS_FOUND;
    window.refresh_views();
    auto* bar = dynamic_cast<StatusBarFrame*>(window.status_label()->parentWidget());
    ASSERT_NE(bar, nullptr);
    window.resize(SIZES.front());
    settle_layout();
    // A short text shares the row with the others, so the bar takes no more height than it needs.
    EXPECT_FALSE(bar->activity_on_own_line());
    window.work().add_activity(
        "Ordnerlauf abgeschlossen: 50 EXE-Dateien, 48 eindeutige Hashes, 0 Uploads, 6 mit Warnung, "
        "41 ohne Warnung, 1 unbekannt, 0 Fehler.");
    for (const QSize& size : SIZES) {
        window.resize(size);
        settle_layout();
        const std::string where =
            font_name() + " " + std::to_string(size.width()) + "x" + std::to_string(size.height());
        const int line = window.status_label()->fontMetrics().lineSpacing();
        // The summary on one line, the working folder wrapped at most once beside the other texts.
        EXPECT_LE(window.status_label()->height(), line + 2) << where;
        EXPECT_LE(bar->height(), 4 * line + 16) << where;
        EXPECT_GE(window.api_status_label()->width(), window.api_status_label()->sizeHint().width()) << where;
        const std::vector<std::string> faults = layout_faults(bar);
        EXPECT_TRUE(faults.empty()) << where << fault_text(faults);
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, LayoutFitTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string("Tahoma") : std::string("DejaVuSans");
                         });

}  // namespace
}  // namespace mcd::gui::testing
