// What the window shows after real runs against the stand-in, compared with what the runs saved: the
// counts of the summaries, the progress bar, the questions' default buttons.
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <QProgressBar>

#include "core/service/models.h"
#include "gui/state/request_plan.h"
#include "gui/views/automation_view.h"
#include "scans/scan_fixture.h"

namespace mcd::gui::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

core::Json read_json(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return core::Json::parse(in);
}

long long count(const core::Json& summary, const char* name) {
    return summary.at(name).get<long long>();
}

// The closing message, built from the saved file's summary alone.
std::string folder_message(const core::Json& summary) {
    return fmt::format(
        "Ordnerlauf abgeschlossen: {} EXE-Dateien, {} eindeutige Hashes, {} Uploads, {} mit Warnung, {} ohne "
        "Warnung, {} unbekannt, {} Fehler.",
        count(summary, "files_found"), count(summary, "unique_files"), count(summary, "uploads"),
        count(summary, "warnings"), count(summary, "clean"), count(summary, "unknown"),
        count(summary, "errors"));
}

std::string website_message(const core::Json& summary) {
    return fmt::format(
        "Webseitenlauf abgeschlossen: {} EXE-Links, {} eindeutige Dateien, {} Uploads, {} mit Meldung, {} "
        "ohne "
        "Meldung, {} unbekannt, {} Fehler.",
        count(summary, "files_found"), count(summary, "unique_files"), count(summary, "uploads"),
        count(summary, "warnings"), count(summary, "clean"), count(summary, "unknown"),
        count(summary, "errors"));
}

class RunTruthTest : public ScanWindowTest {
  protected:
    // The window's four places of a run's closing summary: state, box, activity line, status bar.
    void expect_summary_everywhere(MainWindow& window, const std::string& box_title,
                                   const std::string& expected) {
        EXPECT_EQ(last_call("information")->title, box_title);
        EXPECT_EQ(last_call("information")->text, expected);
        ASSERT_FALSE(window.state().activity.empty());
        EXPECT_THAT(window.state().activity.back(), ::testing::EndsWith("  " + expected));
        EXPECT_EQ(window.status_label()->text().toStdString(), expected);
    }

    const ScriptedDialogs::Call* question(const std::string& title) const {
        for (const auto& call : dialogs.calls()) {
            if (call.kind == "question" && call.title == title) {
                return &call;
            }
        }
        return nullptr;
    }
};

TEST_F(RunTruthTest, AFolderRunShowsTheCountsItSavedAndABarThatOnlyGrows) {
    // A pacing interval well over a second, so the client's own messages arrive between the runner's (only
    // waits of a second or more are told, and each request opens a fresh connection first).
    set_env("MCD_DEV_MIN_INTERVAL", "1.5");
    start_standin(mcd::testing::StandinOptions().with_fixture(write_detecting_fixture(dir.path() / "fx")));
    const fs::path folder = dir.path() / "builds";
    write_file(folder / "app.exe", "MCD-STANDIN-DETECT app");
    write_file(folder / "copy" / "app.exe", "MCD-STANDIN-DETECT app");
    write_file(folder / "tool.exe", "MCD-STANDIN-DETECT tool");
    write_file(folder / "other.exe", "other");
    MainWindow& window = open_scan_window();
    window.switch_view("folder");
    dialogs.choose(folder, CHOOSE_TITLE);
    dialogs.answer(Answer::Yes, "Ordner-Upload bestätigen");
    folder_view(window).start_button()->click();

    std::vector<int> shown;
    bool paced = false;
    wait_for(
        [&] {
            if (window.work().busy()) {
                if (shown.empty() || shown.back() != window.state().progress) {
                    shown.push_back(window.state().progress);
                }
                paced = paced || window.state().run_status.starts_with("API-Kontingent wird geschont");
            }
            return !window.work().busy();
        },
        60000);
    EXPECT_TRUE(paced) << "the client's pacing messages did not show";
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << ::testing::PrintToString(shown);
    EXPECT_GE(shown.back(), 90) << ::testing::PrintToString(shown);

    // The upload question defaults to "Nein".
    ASSERT_NE(question("Ordner-Upload bestätigen"), nullptr);
    EXPECT_EQ(question("Ordner-Upload bestätigen")->question.default_answer, Answer::No);

    const AppState& state = window.state();
    ASSERT_TRUE(state.folder_state_path);
    const core::Json summary = read_json(*state.folder_state_path).at("summary");
    EXPECT_EQ(count(summary, "warnings"), 2);
    EXPECT_EQ(count(summary, "uploads"), 3);
    const std::string expected = folder_message(summary);
    EXPECT_EQ(state.folder_summary, expected);
    expect_summary_everywhere(window, "Ordnerlauf abgeschlossen", expected);
    EXPECT_EQ(text_of(folder_view(window).summary_label()), expected);
}

TEST_F(RunTruthTest, TheRemainingTimeIsTheRequestsStillToSendTimesTheInterval) {
    // Four files the service does not know, checked by hash only: four look-ups, 1.5 s apart.
    set_env("MCD_DEV_MIN_INTERVAL", "1.5");
    start_standin();
    const fs::path folder = dir.path() / "builds";
    for (const char* name : {"a.exe", "b.exe", "c.exe", "d.exe"}) {
        write_file(folder / name, name);
    }
    MainWindow& window = open_scan_window();
    window.switch_view("folder");
    dialogs.choose(folder, CHOOSE_TITLE);
    folder_view(window).hash_radio()->click();
    folder_view(window).start_button()->click();

    // The times shown once the run's forecast is known. Hashing four tiny files takes a moment, so an
    // estimate from the percent and the time so far would say "0s" at the forecast's 24 %.
    std::vector<std::string> shown;
    wait_for(
        [&] {
            const RequestPlan* plan = window.work().request_plan();
            if (window.work().busy() && plan != nullptr && plan->has_forecast() &&
                window.state().progress_eta != TIMING_UNKNOWN &&
                (shown.empty() || shown.back() != window.state().progress_eta)) {
                shown.push_back(window.state().progress_eta);
            }
            return !window.work().busy();
        },
        60000);
    EXPECT_EQ(requests_matching("GET", "/api/v3/files/"), 4u);
    ASSERT_FALSE(shown.empty());
    // At most the four requests' 6 s, at first at least three of them still ahead, then falling.
    std::vector<int> seconds;
    for (const std::string& text : shown) {
        ASSERT_THAT(text, ::testing::MatchesRegex("[0-9]s")) << text;
        seconds.push_back(std::stoi(text));
    }
    EXPECT_GE(seconds.front(), 3) << ::testing::PrintToString(shown);
    EXPECT_LE(*std::max_element(seconds.begin(), seconds.end()), 6) << ::testing::PrintToString(shown);
    EXPECT_TRUE(std::is_sorted(seconds.rbegin(), seconds.rend())) << ::testing::PrintToString(shown);
}

TEST_F(RunTruthTest, AWebsiteScanAndAWindowsCheckShowTheCountsTheySaved) {
    const fs::path site = dir.path() / "site";
    write_file(site / "downloads" / "alpha.exe", "MCD-STANDIN-DETECT alpha");
    write_file(site / "downloads" / "beta.exe", "beta");
    std::ofstream(site / "index.html")
        << R"(<html><body><a href="downloads/alpha.exe">a</a> <a href="downloads/beta.exe">b</a></body></html>)";
    start_standin(mcd::testing::StandinOptions()
                      .with_fixture(write_detecting_fixture(dir.path() / "fx"))
                      .with_site(site));
    MainWindow& window = open_scan_window();
    dialogs.answer(Answer::Yes, "Webseiten-Upload bestätigen");
    window.website_scans().start_website_scan(true, standin->site_url() + "/");
    wait_idle(window);
    ASSERT_NE(question("Webseiten-Upload bestätigen"), nullptr);
    EXPECT_EQ(question("Webseiten-Upload bestätigen")->question.default_answer, Answer::No);
    ASSERT_TRUE(window.state().website_state_path);
    const core::Json saved = read_json(*window.state().website_state_path).at("summary");
    EXPECT_EQ(count(saved, "uploads"), 2);
    EXPECT_EQ(count(saved, "warnings"), 1);
    std::string expected = website_message(saved);
    // The run's message names its page log after the counts.
    EXPECT_THAT(window.state().website_summary, ::testing::StartsWith(expected));
    expect_summary_everywhere(window, "Webseiten-Scan abgeschlossen", window.state().website_summary);
    EXPECT_EQ(text_of(website_view(window).summary_label()), window.state().website_summary);
    // The scan's status stays in its own view (views are drawn when shown).
    EXPECT_THAT(text_of(website_view(window).progress_line()),
                ::testing::StartsWith("Webseiten-Scan abgeschlossen | 100 %"));
    window.switch_view("folder");
    EXPECT_EQ(text_of(folder_view(window).status_label()), "Bereit");
    EXPECT_THAT(text_of(folder_view(window).progress_line()), ::testing::StartsWith("Bereit | 0 %"));
    window.switch_view("automation");
    auto* automation = dynamic_cast<AutomationView*>(window.view("automation"));
    ASSERT_NE(automation, nullptr);
    EXPECT_EQ(text_of(automation->status_label()), "Bereit");
    EXPECT_EQ(automation->progress_bar()->value(), 0);

    // A Windows check off Windows finds nothing, but its summary is still the saved one.
    window.windows_runs().start_windows_scope(SCOPE_APPLICATIONS);
    wait_idle(window);
    ASSERT_TRUE(window.state().folder_state_path);
    const std::string windows_expected =
        "Windows-Anwendungen: " + folder_message(read_json(*window.state().folder_state_path).at("summary"));
    EXPECT_EQ(window.state().folder_summary, windows_expected);
    expect_summary_everywhere(window, "Windows-Prüfung abgeschlossen", windows_expected);
    EXPECT_EQ(text_of(folder_view(window).summary_label()), windows_expected);
    EXPECT_EQ(text_of(folder_view(window).status_label()), "Windows-Prüfung abgeschlossen");
    window.switch_view("website");
    EXPECT_THAT(text_of(website_view(window).progress_line()), ::testing::StartsWith("Bereit | 0 %"));
}

}  // namespace
}  // namespace mcd::gui::testing
