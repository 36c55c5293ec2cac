// The single-file flow in the window against the stand-in: report check, automatic run with and without
// upload permission, cancelling the analysis wait.

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gmock/gmock.h>

#include <fstream>

#include "core/setup/config.h"
#include "gui/commands/file_commands.h"
#include "gui/commands/folder_run_commands.h"
#include "gui/commands/report_commands.h"
#include "gui/keyboard/mnemonics.h"
#include "gui/state/work_controller.h"
#include "gui/views/assistant_view.h"
#include "gui/views/automation_view.h"
#include "gui/views/case_view.h"
#include "gui/views/workbench_view.h"
#include "gui/widgets/sortable_table.h"
#include "single_file/single_file_fixture.h"

namespace mcd::gui::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;

// Reads the stored runs of one file's case. A missing case file and a case without "runs" both
// give an empty array, so callers can compare sizes without checking first. Malformed JSON throws
// and fails the test.
nlohmann::json case_runs(const std::string& sha) {
    std::ifstream in(core::cases_dir() / (sha + ".json"));
    if (!in) {
        return nlohmann::json::array();
    }
    return nlohmann::json::parse(in).value("runs", nlohmann::json::array());
}

// Checks a file the service already knows. The same report must appear in the state, in the
// assistant, which lists only the two detections, and in the workbench, which lists every engine.
TEST_F(SingleFileTest, AKnownFileShowsItsReportWithEveryEngineInTheWorkbench) {
    MainWindow& window = open_standin_window();
    choose_and_check(window, sample("flagged-tool.exe"));

    const AppState& state = window.state();
    ASSERT_TRUE(state.local_file && state.report);
    EXPECT_EQ(state.local_file->sha256, FLAGGED_SHA);
    EXPECT_EQ(state.run_status, "Bereit");
    // After a plain check the progress is back at 0, while an automatic run that ends regularly
    // leaves it at 100.
    EXPECT_EQ(state.progress, 0);
    EXPECT_THAT(state.activity.back(), HasSubstr("Bericht geladen: 2 von "));
    // One report request, nothing uploaded, no case file from a check.
    EXPECT_THAT(requests(), ElementsAre("GET /api/v3/files/" + FLAGGED_SHA));
    EXPECT_TRUE(case_runs(FLAGGED_SHA).empty());

    auto* assistant = static_cast<AssistantView*>(window.view("assistant"));
    EXPECT_EQ(assistant->hash_label()->text().toStdString(), "SHA-256: " + FLAGGED_SHA);
    EXPECT_EQ(assistant->detections_label()->text(), QStringLiteral("Erkannte Funde (2)"));
    EXPECT_EQ(assistant->table()->row_count(), 2u);

    window.switch_view("workbench");
    auto* workbench = static_cast<WorkbenchView*>(window.view("workbench"));
    EXPECT_EQ(workbench->table()->row_count(), state.report->engine_count());
    // With more than three engines the row count of the workbench cannot be mistaken for the two
    // detections of the assistant.
    EXPECT_GT(state.report->engine_count(), 3u);
    EXPECT_THAT(workbench->summary_label()->text().toStdString(), HasSubstr("2 von "));
    EXPECT_EQ(workbench->selection_label()->text().toStdString(),
              "2 Hersteller mit Fund; Formulare und Texte werden vorbereitet, aber nicht abgesendet.");
    std::vector<std::string> engines;
    for (std::size_t row = 0; row < workbench->table()->row_count(); ++row) {
        engines.push_back(workbench->table()->model()->row_at(static_cast<int>(row)).at("engine"));
    }
    EXPECT_THAT(engines, Contains("Microsoft"));
    EXPECT_THAT(engines, Contains("SecureAge"));  // a clean (unsupported) engine is listed too
    // Choosing the file was the only dialog, so the check itself asked nothing.
    EXPECT_TRUE(dialogs.calls().size() == 1u && dialogs.calls()[0].kind == "file");
}

TEST_F(SingleFileTest, AnUnknownFileWithUploadsRefusedAsksOnceAndUploadsNothing) {
    MainWindow& window = open_standin_window();
    choose_and_check(window, sample("unknown-flagged.exe"));
    EXPECT_FALSE(window.state().report);
    EXPECT_THAT(window.state().activity.back(),
                EndsWith("Datei ist VirusTotal noch nicht bekannt; kein Upload erfolgt."));

    // The saved safe mode: no upload question before the run, the run stops at the unknown file and asks.
    dialogs.answer(Answer::No, UNKNOWN_FILE_TITLE);
    window.file_commands().start_automatic(std::nullopt, false);
    EXPECT_EQ(window.current_view(), "automation");
    ASSERT_TRUE(wait_idle(window));

    EXPECT_EQ(window.state().run_status, "Bestätigung nötig");
    EXPECT_EQ(window.state().progress, 100);
    EXPECT_FALSE(window.state().uploaded);
    EXPECT_EQ(window.current_view(), "automation");
    const auto& asked = dialogs.calls().back();
    EXPECT_EQ(asked.kind, "question");
    EXPECT_TRUE(asked.question.warning);
    EXPECT_THAT(asked.text, HasSubstr("\n\nJetzt einmalig hochladen und fortfahren?"));
    QTest::qWait(150);  // a "yes" would have started the next run by now
    EXPECT_FALSE(window.work().busy());
    EXPECT_EQ(count_requests("GET /api/v3/files/upload_url"), 0u);
    EXPECT_EQ(count_requests("POST /api/v3/files"), 0u);
    EXPECT_EQ(count_requests("POST /upload/…"), 0u);
    auto* automation = static_cast<AutomationView*>(window.view("automation"));
    EXPECT_EQ(automation->status_label()->text(), QStringLiteral("Bestätigung nötig"));
}

TEST_F(SingleFileTest, WithTheFullModeTheUnknownFileIsUploadedOnceAndTheRefreshedReportShown) {
    core::AppSettings settings;
    settings.automatic_upload_own_files = true;
    save_settings(settings);
    MainWindow& window = open_standin_window();
    ASSERT_TRUE(window.file_commands().full_auto_upload_enabled());
    window.state().selected_path = sample("unknown-flagged.exe");
    const std::size_t runs_before = case_runs(UNKNOWN_SHA).size();

    window.file_commands().start_automatic(std::nullopt, false);
    ASSERT_TRUE(wait_idle(window));

    const AppState& state = window.state();
    EXPECT_EQ(state.run_status, "Abgeschlossen");
    ASSERT_TRUE(state.report);
    EXPECT_GT(state.report->detection_count(), 0u);
    EXPECT_FALSE(state.analysis_id.empty());
    EXPECT_TRUE(state.uploaded);
    const std::size_t uploads = count_requests("POST /api/v3/files") + count_requests("POST /upload/…");
    EXPECT_EQ(uploads, 1u) << ::testing::PrintToString(requests());
    EXPECT_GE(count_requests("GET /api/v3/analyses/…"), 1u);
    EXPECT_EQ(window.current_view(), "workbench");
    EXPECT_TRUE(dialogs.calls().empty()) << "the full mode asks nothing";
    EXPECT_THAT(
        state.activity,
        Contains(HasSubstr("Vollautomatik: Upload unbekannter eigener Dateien ist dauerhaft freigegeben.")));
    EXPECT_THAT(state.activity, Contains(HasSubstr(std::to_string(state.report->detection_count()) +
                                                   " Herstellertexte lokal vorbereitet.")));
    EXPECT_EQ(case_runs(UNKNOWN_SHA).size(), runs_before + 1);

    // The case view shows the upload of this run.
    window.switch_view("case");
    auto* case_view = static_cast<CaseView*>(window.view("case"));
    EXPECT_EQ(case_view->evidence("uploaded")->text(), QStringLiteral("Ja"));
    EXPECT_EQ(case_view->evidence("known")->text(), QStringLiteral("Ja"));
    EXPECT_EQ(case_view->table()->row_count(), state.report->detection_count());
}

TEST_F(SingleFileTest, CancellingDuringTheAnalysisWaitEndsTheRunWithTheCancelMessage) {
    MainWindow& window = open_standin_window(1000000);
    window.state().selected_path = sample("flagged-tool.exe");
    window.file_commands().start_automatic(std::nullopt, false);
    // Known file: reanalysis requested, then the wait polls an analysis that does not complete.
    ASSERT_TRUE(QTest::qWaitFor([&] { return count_requests("GET /api/v3/analyses/…") >= 1; }, 20000));
    const std::size_t boxes = dialogs.calls().size();
    // The automation view's Cancel button stops the job.
    auto* automation = dynamic_cast<AutomationView*>(window.view("automation"));
    ASSERT_NE(automation, nullptr);
    QPushButton* cancel = nullptr;
    for (QPushButton* button : automation->findChildren<QPushButton*>()) {
        if (shown_text(button->text()) == QStringLiteral("Abbrechen")) {
            cancel = button;
        }
    }
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_EQ(window.state().run_status, CANCEL_REQUESTED_STATUS);
    const int progress = window.state().progress;
    ASSERT_TRUE(wait_idle(window, 10000));

    // A stop is no failure: its own text, no error box, the progress where it stood.
    EXPECT_EQ(window.state().run_status, "Automatiklauf wurde abgebrochen.");
    EXPECT_EQ(dialogs.calls().size(), boxes);
    EXPECT_GE(window.state().progress, progress);
    EXPECT_GT(window.state().progress, 0);
    EXPECT_TRUE(window.isVisible());
    const std::size_t polls = count_requests("GET /api/v3/analyses/…");
    QTest::qWait(300);
    EXPECT_EQ(count_requests("GET /api/v3/analyses/…"), polls) << "no poll after the stop";
}

// One unknown file costs one look-up and one question: the check's answer carries over to the run that
// follows it, and the yes to "upload now" is the confirmation of the upload.
TEST_F(SingleFileTest, SafeModeYesToUploadUploadsAfterOneLookupAndOneQuestion) {
    MainWindow& window = open_standin_window();
    choose_and_check(window, sample("unknown-flagged.exe"));
    const std::string lookup = "GET /api/v3/files/" + UNKNOWN_SHA;
    ASSERT_EQ(count_requests(lookup), 1u);
    dialogs.answer(Answer::Yes, UNKNOWN_FILE_TITLE);  // any further question fails the scripted dialogs
    window.file_commands().start_automatic(std::nullopt, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.state().run_status == "Abgeschlossen"; }, 30000));
    ASSERT_TRUE(wait_idle(window));
    EXPECT_TRUE(window.state().uploaded);
    EXPECT_EQ(count_requests("POST /api/v3/files") + count_requests("POST /upload/…"), 1u);
    EXPECT_EQ(std::count_if(dialogs.calls().begin(), dialogs.calls().end(),
                            [](const auto& call) { return call.kind == "question"; }),
              1);
    // The check's look-up, then only the refreshed report after the analysis.
    EXPECT_EQ(count_requests(lookup), 2u);
    EXPECT_EQ(window.current_view(), "workbench");
}

// The dialogs open where the user last chose a file or folder, across a restart, and in the home folder
// before any choice or once that folder is gone; never in the program's own (working) folder.
TEST_F(SingleFileTest, FileAndFolderDialogsOpenWhereTheUserLastChoseElseInTheHomeFolder) {
    const std::filesystem::path home = dir / "Zuhause";
    const std::filesystem::path other = dir / "Andere Builds";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(other);
    env.set("HOME", home.string());
    env.set("USERPROFILE", home.string());
    MainWindow& window = open_standin_window();
    const auto starts = [this](const std::string& kind) {
        std::vector<std::string> found;
        for (const auto& call : dialogs.calls()) {
            if (call.kind == kind) {
                found.push_back(call.text);
            }
        }
        return found;
    };

    choose_and_check(window, sample("clean-tool.exe"));
    EXPECT_EQ(saved_settings().dialog_folder, (dir / "work").string());
    dialogs.choose(std::nullopt);  // cancelled: nothing is remembered
    window.file_commands().choose_file();
    // No folder selected yet: the folder dialog opens where the file was chosen.
    dialogs.choose(other, "Ordner mit eigenen EXE-Dateien auswählen");
    window.folder_runs().choose_folder();
    EXPECT_EQ(saved_settings().dialog_folder, other.string());
    dialogs.choose(std::nullopt);
    window.file_commands().choose_file();
    EXPECT_THAT(starts("file"), ElementsAre(home.string(), (dir / "work").string(), other.string()));
    EXPECT_THAT(starts("folder"), ElementsAre((dir / "work").string()));

    // After a restart the file dialog opens in the remembered folder; once it is gone, at home again.
    owned_window.reset();
    core::VirusTotalClientOptions options;
    options.api_base = standin->base_url();
    options.quota_state_path = dir / "quota.json";
    MainWindow& reopened = open_window(options);
    dialogs.choose(std::nullopt);
    reopened.file_commands().choose_file();
    std::filesystem::remove(other);
    dialogs.choose(std::nullopt);
    reopened.file_commands().choose_file();
    EXPECT_THAT(starts("file"), ElementsAre(home.string(), (dir / "work").string(), other.string(),
                                            other.string(), home.string()));
}

}  // namespace
}  // namespace mcd::gui::testing
