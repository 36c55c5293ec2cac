// The request budget in the window: the status bar's count of the day follows the requests as they go
// out, and a run announces its forecast before its first request.

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gmock/gmock.h>

#include <ctime>

#include "core/service/vt_client.h"
#include "scans/scan_fixture.h"

namespace mcd::gui::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string utc_today() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

class BudgetWindowTest : public ScanWindowTest {
  protected:
    static QLabel* budget_label(MainWindow& window) {
        return window.findChild<QLabel*>(QStringLiteral("dailyBudgetText"));
    }
};

TEST_F(BudgetWindowTest, TheStatusBarCountsTheDaysRequestsAndTheRunAnnouncesItsForecast) {
    start_standin();
    // Earlier requests of the day, as the quota file holds them.
    std::ofstream(dir.path() / "quota.json") << R"({"date_utc": ")" << utc_today() << R"(", "requests": 83})"
                                             << "\n";
    const std::filesystem::path folder = dir.path() / "builds";
    write_file(folder / "a.exe", "build a");
    write_file(folder / "b.exe", "build b");
    write_file(folder / "kopie" / "a.exe", "build a");
    MainWindow& window = open_scan_window();
    QLabel* label = budget_label(window);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_THAT(label->text().toStdString(), StartsWith("Heute: 83 von 480 Anfragen · neu ab "));

    FolderView& view = folder_view(window);
    window.switch_view("folder");
    dialogs.choose(folder, "Ordner mit eigenen EXE-Dateien auswählen");
    view.hash_radio()->click();
    view.start_button()->click();
    wait_idle(window);

    // Two contents, neither known: two look-ups, announced before the first one.
    const auto& activity = window.state().activity;
    const auto announced = std::find_if(activity.begin(), activity.end(), [](const std::string& line) {
        return line.find("Voraussichtlich 2 Anfragen; heute frei: 397; etwa 1 Tag") != std::string::npos;
    });
    ASSERT_NE(announced, activity.end());
    const auto first_request = std::find_if(activity.begin(), activity.end(), [](const std::string& line) {
        return line.find("VirusTotal-Anfrage 84/500 heute") != std::string::npos;
    });
    ASSERT_NE(first_request, activity.end());
    EXPECT_LT(announced - activity.begin(), first_request - activity.begin());
    EXPECT_EQ(standin->requests().size(), 2U);

    // The run's last redraw shows its last request, without waiting for the label's own timer.
    EXPECT_THAT(label->text().toStdString(), StartsWith("Heute: 85 von 480 Anfragen"));
}

// The upload confirmation names the requests the run will need, worked out when the folder was chosen.
TEST_F(BudgetWindowTest, TheUploadConfirmationCarriesTheForecast) {
    start_standin();
    const std::filesystem::path folder = dir.path() / "neu";
    write_file(folder / "a.exe", "new build a");
    write_file(folder / "b.exe", "new build b");
    MainWindow& window = open_scan_window();
    FolderView& view = folder_view(window);
    window.switch_view("folder");
    dialogs.choose(folder, "Ordner mit eigenen EXE-Dateien auswählen");
    view.choose_button()->click();
    wait_for([&] { return window.folder_runs().upload_forecast(folder).has_value(); }, 10000);
    EXPECT_TRUE(standin->requests().empty());  // worked out without a request

    dialogs.answer(Answer::No, "Ordner-Upload bestätigen");
    view.upload_radio()->click();
    view.start_button()->click();
    const ScriptedDialogs::Call* question = last_call("question");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->title, "Ordner-Upload bestätigen");
    // Two new files: two look-ups, perhaps two uploads and their analyses (no pacing here: no bound).
    EXPECT_THAT(question->text, HasSubstr("\n\nVoraussichtlich mindestens 2 Anfragen; heute frei: 480; "
                                          "mindestens 1 Tag\nDavon: 2 Berichtsabfragen, 0 bis 2 Uploads"));
    EXPECT_THAT(question->text, HasSubstr("der Lauf nennt die Zahl vor der ersten Anfrage noch einmal.)\n\n"
                                          "Diesen Ordnerlauf jetzt freigeben?"));
    EXPECT_FALSE(window.work().busy());
    EXPECT_TRUE(standin->requests().empty());
}

// The website upload confirmation names the requests the scan will need, worked out from the address's
// last run and its cached downloads: no page and no service request goes out before the yes.
TEST_F(BudgetWindowTest, TheWebsiteUploadConfirmationCarriesTheForecast) {
    const std::filesystem::path site = dir.path() / "site";
    write_file(site / "downloads" / "alpha.exe", "alpha");
    write_file(site / "downloads" / "beta.exe", "beta");
    std::ofstream(site / "index.html")
        << R"(<html><body><a href="downloads/alpha.exe">a</a> <a href="downloads/beta.exe">b</a></body></html>)";
    start_standin(mcd::testing::StandinOptions().with_site(site));
    MainWindow& window = open_scan_window();
    const std::string start = standin->site_url() + "/";
    window.website_scans().start_website_scan(false, start);
    wait_idle(window);
    ASSERT_EQ(window.state().website_records.size(), 2U);
    const std::size_t before = standin->requests().size();
    ASSERT_GT(before, 0U);

    dialogs.answer(Answer::No, "Webseiten-Upload bestätigen");
    window.website_scans().start_website_scan(true, start);
    wait_idle(window);
    const ScriptedDialogs::Call* question = last_call("question");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->title, "Webseiten-Upload bestätigen");
    // The last run found two files the service did not know: each is uploaded and analysed.
    EXPECT_THAT(
        question->text,
        HasSubstr("Nur dort unbekannte Dateien werden hochgeladen.\n\nVoraussichtlich mindestens 6 "
                  "Anfragen; heute frei: 478; mindestens 1 Tag\nDavon: 0 Berichtsabfragen, 2 Uploads, "
                  "mindestens 2 Analyseabfragen, 2 Berichte nach der Analyse."));
    EXPECT_THAT(question->text, HasSubstr("\nGrundlage: die 2 EXE-Adressen des letzten Laufs vom "));
    EXPECT_THAT(question->text, HasSubstr(" Uhr ohne Anfrage; der Lauf nennt die Zahl nach der Linksuche vor "
                                          "der ersten Anfrage noch einmal.)\n\nDiesen Webseiten-Scan jetzt "
                                          "freigeben?"));
    // Neither a page of the site nor the service was asked before the answer.
    EXPECT_EQ(standin->requests().size(), before);
    EXPECT_FALSE(window.work().busy());
    EXPECT_EQ(window.state().run_status, "Bereit");

    // With the yes the scan runs and spends what the forecast said: two uploads, at least six requests.
    dialogs.answer(Answer::Yes, "Webseiten-Upload bestätigen");
    window.website_scans().start_website_scan(true, start);
    wait_idle(window);
    ASSERT_EQ(calls_of("information", "Webseiten-Scan abgeschlossen"), 2U);
    EXPECT_EQ(requests_matching("POST", "/api/v3/files"), 2U);
    EXPECT_GE(requests_matching("GET", "/api/v3/") + requests_matching("POST", "/api/v3/"), 2U + 6U);
}

}  // namespace
}  // namespace mcd::gui::testing
