// A folder run left unfinished and a folder whose run finished, shown again: after a restart of the window
// and when the folder is chosen again, against the stand-in.
#include <QPushButton>
#include <QRadioButton>

#include <gmock/gmock.h>

#include <fstream>
#include <string>

#include "core/service/models.h"
#include "gui/commands/run_summaries.h"
#include "gui/widgets/sortable_table.h"
#include "scans/scan_fixture.h"

namespace mcd::gui::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class UnfinishedRunTest : public ScanWindowTest {
  protected:
    MainWindow& restart_window() {
        owned_window.reset();
        QApplication::processEvents();
        MainWindow& window = open_scan_window();
        window.switch_view("folder");
        return window;
    }
};

TEST_F(UnfinishedRunTest, AfterARestartAnUnfinishedRunShowsItsCountsAndContinuesWithItsUploadChoice) {
    // Six files the service does not know; the fourth look-up is held back, so the run is stopped halfway.
    const fs::path faults = dir.path() / "faults.json";
    std::ofstream(faults) << R"([{"method": "GET", "path": "^/api/v3/files/[0-9a-f]{64}$", "skip": 3,
                                  "times": 1, "delay_ms": 3000}])";
    start_standin(mcd::testing::StandinOptions().with_faults(faults));
    const fs::path folder = dir.path() / "builds";
    for (const char* name : {"a.exe", "b.exe", "c.exe", "d.exe", "e.exe", "f.exe"}) {
        write_file(folder / name, name);
    }
    MainWindow& first = open_scan_window();
    first.switch_view("folder");
    dialogs.choose(folder, CHOOSE_TITLE);
    folder_view(first).hash_radio()->click();  // started without uploads
    folder_view(first).start_button()->click();
    wait_for([&] { return requests_matching("GET", "/api/v3/files/") >= 4; });
    folder_view(first).cancel_button()->click();
    wait_idle(first);
    ASSERT_THAT(first.state().run_status, StartsWith("Abgebrochen"));

    MainWindow& window = restart_window();
    const AppState& state = window.state();
    ASSERT_EQ(state.folder_records.size(), 6u);
    std::size_t unknown = 0;
    std::size_t open = 0;
    for (const auto& record : state.folder_records) {
        unknown += record.status == core::RecordStatus::unknown ? 1u : 0u;
        open += record.status == core::RecordStatus::pending ? 1u : 0u;
    }
    // The answers that came before the stop are kept, the rest is still open.
    ASSERT_GE(unknown, 3u);
    ASSERT_GE(open, 1u);
    ASSERT_EQ(unknown + open, 6u);
    FolderView& view = folder_view(window);
    EXPECT_THAT(text_of(view.summary_label()), StartsWith("Unterbrochener Ordnerlauf vom "));
    EXPECT_THAT(text_of(view.summary_label()),
                HasSubstr("6 EXE-Dateien, 6 eindeutige Hashes; bisher 0 mit Warnung, 0 ohne Warnung, " +
                          std::to_string(unknown) + " unbekannt, 0 hochgeladen, 0 Fehler, " +
                          std::to_string(open) + " noch offen."));
    EXPECT_EQ(text_of(view.status_label()), UNFINISHED_FOLDER_STATUS);
    EXPECT_EQ(state.progress, static_cast<int>(unknown * 100 / 6));
    EXPECT_TRUE(view.resume_button()->isVisible());
    EXPECT_TRUE(view.hash_radio()->isChecked()) << "the run's own upload choice";

    // "Fortsetzen" goes on without the resume question and without uploads: the open files only.
    const std::size_t before = requests_matching("GET", "/api/v3/files/");
    view.resume_button()->click();
    EXPECT_FALSE(view.resume_button()->isVisible());
    wait_idle(window);
    EXPECT_THAT(state.folder_summary, StartsWith("Ordnerlauf abgeschlossen: 6 EXE-Dateien"));
    EXPECT_EQ(requests_matching("GET", "/api/v3/files/") - before, open);
    EXPECT_EQ(requests_matching("POST", "/api/v3/files"), 0u);
    EXPECT_EQ(calls_of("question", "Unterbrochener Ordnerlauf"), 0u);
    EXPECT_FALSE(view.resume_button()->isVisible());
    EXPECT_FALSE(state.unfinished_folder_run);
}

TEST_F(UnfinishedRunTest, ChoosingAFolderWhoseLastRunFinishedShowsThatRun) {
    start_standin(mcd::testing::StandinOptions().with_fixture(write_detecting_fixture(dir.path() / "fx")));
    const fs::path done = dir.path() / "done";
    const fs::path other = dir.path() / "other";
    write_file(done / "a.exe", "a");
    write_file(done / "b.exe", "b");
    write_file(other / "c.exe", "c");
    MainWindow& window = open_scan_window();
    window.switch_view("folder");
    FolderView& view = folder_view(window);
    dialogs.choose(done, CHOOSE_TITLE);
    view.hash_radio()->click();
    view.start_button()->click();
    wait_idle(window);
    ASSERT_THAT(window.state().folder_summary, StartsWith("Ordnerlauf abgeschlossen"));

    dialogs.choose(other, CHOOSE_TITLE);
    view.choose_button()->click();
    QTest::qWait(300);
    EXPECT_EQ(view.table()->row_count(), 0u);  // a folder without a saved run shows none

    const std::size_t requests = standin->requests().size();
    dialogs.choose(done, CHOOSE_TITLE);
    view.choose_button()->click();
    wait_for([&] { return view.table()->row_count() == 2u; });
    EXPECT_EQ(
        text_of(view.summary_label()),
        "Gespeicherter Ordnerbericht geladen: 2 EXE, 0 mit Befund, 0 ohne Befund, 2 ohne Bericht, 0 Fehler.");
    EXPECT_FALSE(view.resume_button()->isVisible());
    EXPECT_EQ(standin->requests().size(), requests);  // read from the saved run, nothing asked
}

}  // namespace
}  // namespace mcd::gui::testing
