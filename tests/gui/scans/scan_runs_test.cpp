// Folder, website and Windows runs from the window against the stand-in, with scripted dialogs.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include <gmock/gmock.h>

#include "core/support/clock.h"
#include "gui/dialogs/info_dialogs.h"
#include "gui/dialogs/scan_dialogs.h"
#include "gui/drop_handler.h"
#include "gui/keyboard/mnemonics.h"
#include "gui/widgets/detection_matrix.h"
#include "gui/widgets/sortable_table.h"
#include "scans/scan_fixture.h"

namespace mcd::gui::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::size_t uploads_in(const std::vector<nlohmann::json>& requests) {
    std::size_t count = 0;
    for (const auto& request : requests) {
        count += static_cast<std::size_t>(request.contains("upload_sha256"));
    }
    return count;
}

TEST_F(ScanWindowTest, FolderRunMergesDuplicatesUploadsAfterTheConfirmationAndFillsTableMatrixAndFilter) {
    start_standin(mcd::testing::StandinOptions().with_fixture(write_detecting_fixture(dir.path() / "fx")));
    const fs::path folder = dir.path() / "builds";
    write_file(folder / "app.exe", "MCD-STANDIN-DETECT app");
    write_file(folder / "copy" / "app.exe", "MCD-STANDIN-DETECT app");
    write_file(folder / "other.exe", "other");
    MainWindow& window = open_scan_window();
    FolderView& view = folder_view(window);
    window.switch_view("folder");
    dialogs.choose(folder, CHOOSE_TITLE);
    dialogs.answer(Answer::Yes, "Ordner-Upload bestätigen");

    view.start_button()->click();
    ASSERT_TRUE(window.work().busy());
    // While it runs no other folder can be chosen and nothing can be started twice.
    EXPECT_FALSE(view.choose_button()->isEnabled());
    EXPECT_FALSE(view.recent_list()->isEnabled());
    EXPECT_FALSE(window.folder_run_action()->isEnabled());
    EXPECT_FALSE(window.findChild<QAction*>("actionChooseFolder")->isEnabled());
    EXPECT_EQ(shown_text(view.start_button()->text()).toStdString(), "Ordnerlauf läuft");
    wait_idle(window);

    EXPECT_EQ(calls_of("information", "Ordnerlauf abgeschlossen"), 1U);
    const AppState& state = window.state();
    ASSERT_EQ(state.folder_records.size(), 2U);
    EXPECT_EQ(uploads_in(standin->requests()), 2U);  // two contents, though three files
    const auto twice = std::find_if(state.folder_records.begin(), state.folder_records.end(),
                                    [](const auto& record) { return record.paths.size() == 2; });
    ASSERT_NE(twice, state.folder_records.end());
    EXPECT_EQ(twice->status, "warning");
    EXPECT_TRUE(view.start_button()->isEnabled());
    EXPECT_TRUE(view.choose_button()->isEnabled());
    EXPECT_EQ(view.table()->row_count(), 2U);
    EXPECT_THAT(view.matrix()->model()->matrix().kinds, ::testing::Contains(HasSubstr("Gen:Variant.Tool")));
    EXPECT_THAT(text_of(view.progress_line()), HasSubstr("noch unbekannt: 0 | hochgeladen: 2"));
    // The current file is the first record with a report.
    ASSERT_TRUE(state.local_file.has_value());
    EXPECT_TRUE(state.report.has_value());

    view.pending_only()->setChecked(true);
    EXPECT_EQ(view.table()->row_count(), 0U);
    EXPECT_THAT(text_of(view.progress_line()), HasSubstr("hochgeladen: 2"));
}

TEST_F(ScanWindowTest, CancelKeepsAnInterruptedSummaryAndTheNextStartResumes) {
    set_env("MCD_DEV_MIN_INTERVAL", "0.4");
    start_standin();
    const fs::path folder = dir.path() / "many";
    for (int index = 0; index < 6; ++index) {
        write_file(folder / ("tool" + std::to_string(index) + ".exe"), "content " + std::to_string(index));
    }
    MainWindow& window = open_scan_window();
    FolderView& view = folder_view(window);
    window.switch_view("folder");
    dialogs.choose(folder, CHOOSE_TITLE);
    view.hash_radio()->click();
    view.start_button()->click();  // lookup only: no upload question
    wait_for([&] { return !window.state().folder_records.empty() || !window.work().busy(); });

    // A drop during the run is refused and changes nothing.
    window.findChild<DropHandler*>()->take(dir.path());
    EXPECT_EQ(calls_of("warning", "Ablegen nicht möglich"), 1U);
    EXPECT_EQ(window.state().selected_folder, folder);

    // The view's own Cancel button stops the run: not a failure, no error box, the progress stays.
    ASSERT_TRUE(view.cancel_button()->isEnabled());
    view.cancel_button()->click();
    wait_idle(window);
    EXPECT_EQ(window.state().run_status,
              "Abgebrochen – Lauf gespeichert, „Ordnerlauf starten“ setzt ihn fort.");
    EXPECT_GT(window.state().progress, 0);
    for (const auto& call : dialogs.calls()) {
        EXPECT_NE(call.kind, "error") << call.title;
    }
    EXPECT_THAT(window.state().folder_summary, StartsWith("Ordnerlauf unterbrochen"));
    EXPECT_THAT(text_of(view.summary_label()), HasSubstr("fortzusetzen"));

    dialogs.answer(Answer::Yes, "Unterbrochener Ordnerlauf");
    view.start_button()->click();
    wait_idle(window, 60000);
    EXPECT_EQ(calls_of("information", "Ordnerlauf abgeschlossen"), 1U);
    EXPECT_EQ(window.state().folder_records.size(), 6U);
    EXPECT_EQ(dialogs.pending_answers(), 0U);

    // Idle, a dropped folder is taken like a chosen one.
    window.findChild<DropHandler*>()->take(dir.path() / "standin");
    EXPECT_EQ(window.state().selected_folder, dir.path() / "standin");
    EXPECT_EQ(window.current_view(), "folder");
}

TEST_F(ScanWindowTest, TheDailyLimitStopsTheRunWithItsText) {
    start_standin();
    const fs::path folder = dir.path() / "quota";
    for (int index = 0; index < 4; ++index) {
        write_file(folder / ("q" + std::to_string(index) + ".exe"), "quota " + std::to_string(index));
    }
    // Noon UTC: in the last hour before midnight the limit's pause is shorter than an hour and is waited
    // out instead (the day is nearly over), so the test does not depend on the time it runs at.
    static support::VirtualClock noon(
        std::chrono::system_clock::from_time_t(1781524800));  // 2026-06-15 12:00Z
    core::VirusTotalClientOptions options;
    options.daily_quota = 2;
    options.daily_reserve = 0;
    options.clock = &noon;
    MainWindow& window = open_scan_window(options);
    dialogs.choose(folder, CHOOSE_TITLE);
    window.folder_runs().start_folder_run(false);
    wait_idle(window);
    const auto* error = last_call("error");
    ASSERT_NE(error, nullptr);
    EXPECT_THAT(error->text, HasSubstr("VirusTotal-Sicherheitsgrenze erreicht: 2/2"));
    EXPECT_EQ(window.state().run_status, "Fehler");
    EXPECT_THAT(window.state().folder_summary, HasSubstr("unterbrochen"));
    EXPECT_LE(requests_matching("GET", "/api/v3/files/"), 2U);
}

TEST_F(ScanWindowTest, WebsiteScanOfALoopbackSiteWithFilterAndUploadReview) {
    const fs::path site = dir.path() / "site";
    write_file(site / "downloads" / "alpha.exe", "alpha");
    write_file(site / "downloads" / "beta.exe", "beta");
    std::ofstream(site / "index.html")
        << R"(<html><body><a href="downloads/alpha.exe">a</a> <a href="downloads/beta.exe">b</a></body></html>)";
    start_standin(mcd::testing::StandinOptions().with_site(site));
    MainWindow& window = open_scan_window();
    WebsiteView& view = website_view(window);
    const std::string start = standin->site_url() + "/";

    window.website_scans().start_website_scan(false, "  " + start);
    EXPECT_FALSE(view.start_button()->isEnabled());
    EXPECT_EQ(shown_text(view.start_button()->text()).toStdString(), "Webseiten-Scan läuft");
    wait_idle(window);
    ASSERT_EQ(calls_of("information", "Webseiten-Scan abgeschlossen"), 1U);
    EXPECT_EQ(window.current_view(), "website");
    ASSERT_EQ(window.state().website_records.size(), 2U);
    EXPECT_EQ(window.state().website_url, start);
    EXPECT_THAT(text_of(view.count_label()), StartsWith("2 von 2 sichtbar"));
    view.set_filter("clean");
    EXPECT_THAT(text_of(view.count_label()), StartsWith("0 von 2 sichtbar"));
    EXPECT_EQ(view.table()->row_count(), 0U);
    view.set_filter("unknown");
    EXPECT_EQ(view.table()->row_count(), 2U);

    window.website_scans().start_website_scan(false, "HTTPS://127.0.0.1/");
    EXPECT_EQ(calls_of("error", "Webseiten-Scan"), 1U);

    view.set_site_url(start);
    view.review_button()->click();
    auto* review = window.findChild<TableDialog*>("uploadReview");
    ASSERT_NE(review, nullptr);
    EXPECT_FALSE(review->isModal());
    EXPECT_THAT(review->text_label()->text().toStdString(),
                StartsWith("2 bei VirusTotal unbekannte EXE-Dateien."));
    EXPECT_EQ(review->table()->row_count(), 2U);
    dialogs.answer(Answer::Yes, "Webseiten-Upload bestätigen");
    review->button()->click();
    wait_idle(window);
    EXPECT_EQ(uploads_in(standin->requests()), 2U);
    EXPECT_EQ(calls_of("information", "Webseiten-Scan abgeschlossen"), 2U);
}

TEST_F(ScanWindowTest, ARestartRestoresTheNewestRunAndTheHistoryShowsIt) {
    start_standin();
    const fs::path folder = dir.path() / "saved";
    write_file(folder / "one.exe", "one");
    write_file(folder / "two.exe", "two");
    write_file(folder / "again" / "two.exe", "two");
    MainWindow& first = open_scan_window();
    dialogs.choose(folder, CHOOSE_TITLE);
    first.folder_runs().start_folder_run(false);
    wait_idle(first);
    ASSERT_EQ(first.state().folder_records.size(), 2U);
    owned_window.reset();

    MainWindow& window = open_scan_window();
    EXPECT_EQ(window.current_view(), "folder");
    EXPECT_EQ(window.state().run_status, "Letzter gespeicherter Bericht geladen");
    ASSERT_EQ(window.state().folder_records.size(), 2U);
    EXPECT_EQ(window.state().selected_folder, folder);
    EXPECT_THAT(window.state().folder_summary,
                StartsWith("Gespeicherter Ordnerbericht geladen: 3 EXE, 0 mit Befund"));
    EXPECT_EQ(folder_view(window).table()->row_count(), 2U);

    window.folder_runs().open_folder_run_data();
    auto* history = window.findChild<TableDialog*>("runHistory");
    ASSERT_NE(history, nullptr);
    wait_for([&] { return history->table()->row_count() == 1; });
    history->table()->tree()->setCurrentIndex(history->table()->model()->index(0, 0));
    QTest::keyClick(history->table()->tree(), Qt::Key_Return);
    wait_for([&] { return window.findChild<TextDialog*>() != nullptr; });
    const std::string details = window.findChild<TextDialog*>()->text_area()->toPlainText().toStdString();
    EXPECT_THAT(details, HasSubstr("EXE-Dateien: 3\nEindeutige Hashes: 2"));
    EXPECT_THAT(details, HasSubstr("Ordner: " + folder.string()));
}

TEST_F(ScanWindowTest, OffWindowsTheWindowsCheckOnlySaysThatItNeedsWindows) {
    start_standin();
    MainWindow& window = open_scan_window();
    const std::string view = window.current_view();
    window.windows_runs().start_windows_scan();  // a question would fail the scripted dialogs
    ASSERT_EQ(calls_of("information", "Windows-Anwendungen prüfen"), 1U);
    EXPECT_THAT(last_call("information")->text, HasSubstr("nur unter Windows"));
    EXPECT_FALSE(window.work().busy());
    EXPECT_EQ(window.current_view(), view);
    EXPECT_FALSE(window.state().selected_folder);
    EXPECT_EQ(folder_view(window).title_label()->text().toStdString(), "Ordnerlauf");
    EXPECT_FALSE(fs::exists(windows_runs_dir()));
    EXPECT_EQ(requests_matching("GET", "/"), 0U);
}

TEST_F(ScanWindowTest, WindowsScopeFolderIsNoFolderRunRootAndTheReviewContinuesTheWindowsCheck) {
    start_standin();
    MainWindow& window = open_scan_window();
    // The scope's run itself works everywhere (with no applications found off Windows).
    window.windows_runs().start_windows_scope(SCOPE_APPLICATIONS);
    wait_idle(window);
    ASSERT_EQ(calls_of("information", "Windows-Prüfung abgeschlossen"), 1U);
    const fs::path scope = windows_runs_dir() / "Anwendungsprogramme";
    EXPECT_EQ(window.state().selected_folder, scope);
    FolderView& view = folder_view(window);
    EXPECT_EQ(view.title_label()->text().toStdString(), "Windows-Prüfung");
    EXPECT_EQ(shown_text(view.start_button()->text()).toStdString(), "Windows-Prüfung starten");

    // "Ordnerlauf starten" of the menu would walk the scope's state folder: refused, nothing asked.
    window.folder_run_action()->trigger();
    EXPECT_EQ(calls_of("warning", "Ordnerlauf"), 1U);
    EXPECT_FALSE(window.work().busy());

    // The review continues the Windows check of that scope, without the folder upload question.
    window.upload_review().open_upload_review("folder", "");
    auto* review = window.findChild<TableDialog*>("uploadReview");
    ASSERT_NE(review, nullptr);
    EXPECT_THAT(review->text_label()->text().toStdString(), StartsWith("0 bei VirusTotal"));
    review->button()->click();
    EXPECT_EQ(window.state().run_status, "Windows-Prüfung läuft");
    wait_idle(window);
    EXPECT_EQ(calls_of("information", "Windows-Prüfung abgeschlossen"), 2U);
    EXPECT_EQ(calls_of("question", "Ordner-Upload bestätigen"), 0U);
}

}  // namespace
}  // namespace mcd::gui::testing
