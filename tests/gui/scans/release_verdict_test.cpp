// The release rules in the window: set in "Extras → Freigaberegeln…", a finished folder run or website
// scan shows its verdict line below its summary and in its completion box.

#include <QAction>
#include <QLineEdit>
#include <QPushButton>

#include <gmock/gmock.h>

#include "core/setup/settings.h"
#include "core/single_file/hashing.h"
#include "gui/dialogs/release_gate_dialog.h"
#include "scans/scan_fixture.h"

namespace mcd::gui::testing {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

class ReleaseVerdictTest : public ScanWindowTest {
  protected:
    // flagged.exe is detected by three engines, two of them major vendors; clean.exe by none.
    fs::path write_flagging_fixture() {
        const fs::path path = dir.path() / "fixture.json";
        std::ofstream(path) << R"({"files": {")" << core::sha256_hex("MZflagged build") << R"(": {
            "with_default_engines": true,
            "engines": {"Microsoft": {"category": "malicious", "result": "Trojan:Win32/Wacatac.B!ml"},
                        "Kaspersky": {"category": "malicious", "result": "HEUR:Trojan.Win32.Generic"},
                        "Zillya": {"category": "malicious", "result": "Tool.Generic"}}},
            ")" << core::sha256_hex("MZclean build")
                            << R"(": {"with_default_engines": true}}})";
        return path;
    }

    // Sets the rules through the dialog and saves them; returns the warning shown, if any.
    std::string set_rules(MainWindow& window, const std::string& rules, const std::string& allow = {}) {
        window.findChild<QAction*>("actionReleaseRules")->trigger();
        auto* dialog = window.findChild<ReleaseGateDialog*>("releaseGateDialog");
        EXPECT_NE(dialog, nullptr);
        if (dialog == nullptr) {
            return "no dialog";
        }
        dialog->rules_field()->setText(QString::fromStdString(rules));
        dialog->allow_field()->setText(QString::fromStdString(allow));
        const std::size_t calls = dialogs.calls().size();
        dialog->findChild<QPushButton*>("releaseSaveButton")->click();
        std::string warning;
        if (dialogs.calls().size() > calls && dialogs.calls().back().kind == "warning") {
            warning = dialogs.calls().back().text;
        }
        dialog->close();
        delete dialog;
        return warning;
    }

    std::string last_box_text(const std::string& title) const {
        for (auto call = dialogs.calls().rbegin(); call != dialogs.calls().rend(); ++call) {
            if (call->kind == "information" && call->title == title) {
                return call->text;
            }
        }
        return {};
    }
};

TEST_F(ReleaseVerdictTest, AFolderRunShowsTheVerdictOfTheRulesInTheSettings) {
    start_standin(mcd::testing::StandinOptions().with_fixture(write_flagging_fixture()));
    const fs::path folder = dir.path() / "release";
    write_file(folder / "flagged.exe", "flagged build");
    write_file(folder / "clean.exe", "clean build");
    MainWindow& window = open_scan_window();
    dialogs.choose(folder, CHOOSE_TITLE);
    window.folder_runs().choose_folder();

    // Without rules a run has no verdict.
    window.folder_runs().start_folder_run(false);
    wait_idle(window);
    EXPECT_THAT(window.state().folder_summary, Not(HasSubstr("Freigabe")));

    // A rule that cannot be used is refused by the dialog and not saved.
    EXPECT_EQ(set_rules(window, "major,engines:drei"),
              "Freigaberegeln: „engines:drei“ braucht eine ganze Zahl ab 1.");
    EXPECT_TRUE(saved_settings().release_fail_on.empty());
    EXPECT_EQ(set_rules(window, "", (dir.path() / "allow.json").string()),
              "Eine Freigabeliste wirkt nur zusammen mit Regeln: bitte Regeln angeben.");

    ASSERT_EQ(set_rules(window, "percent:90,major,engines:3"), "");
    EXPECT_EQ(saved_settings().release_fail_on, "percent:90,major,engines:3");
    window.folder_runs().start_folder_run(false);
    wait_idle(window);
    EXPECT_THAT(window.state().folder_summary,
                EndsWith("\nFreigabe: verweigert – 2 Regeln (major, engines:3)"));
    EXPECT_THAT(last_box_text("Ordnerlauf abgeschlossen"),
                EndsWith("\nFreigabe: verweigert – 2 Regeln (major, engines:3)"));
    EXPECT_THAT(text_of(folder_view(window).summary_label()), HasSubstr("Freigabe: verweigert – 2 Regeln"));

    // An allowance by path for the major engines leaves three engines; without that rule it passes.
    std::ofstream(dir.path() / "allow.json")
        << R"([{"path": "flagged.exe", "engine": "Microsoft", "reason": "gemeldet", "until": "2999-12-31"},
              {"path": "flagged.exe", "engine": "Kaspersky", "reason": "gemeldet", "until": "2999-12-31"}])";
    ASSERT_EQ(set_rules(window, "major", (dir.path() / "allow.json").string()), "");
    window.folder_runs().start_folder_run(false);
    wait_idle(window);
    EXPECT_THAT(window.state().folder_summary, EndsWith("\nFreigabe: erteilt"));
    EXPECT_THAT(last_box_text("Ordnerlauf abgeschlossen"), EndsWith("\nFreigabe: erteilt"));
}

TEST_F(ReleaseVerdictTest, AWebsiteScanShowsTheVerdictToo) {
    const fs::path site = dir.path() / "site";
    write_file(site / "flagged.exe", "flagged build");
    std::ofstream(site / "index.html") << R"(<html><body><a href="flagged.exe">setup</a></body></html>)";
    start_standin(mcd::testing::StandinOptions().with_fixture(write_flagging_fixture()).with_site(site));
    MainWindow& window = open_scan_window();
    ASSERT_EQ(set_rules(window, "any"), "");
    window.website_scans().start_website_scan(false, standin->site_url() + "/");
    wait_idle(window);
    EXPECT_THAT(window.state().website_summary, EndsWith("\nFreigabe: verweigert – 1 Regel (any)"));
    EXPECT_THAT(last_box_text("Webseiten-Scan abgeschlossen"),
                EndsWith("\nFreigabe: verweigert – 1 Regel (any)"));
}

}  // namespace
}  // namespace mcd::gui::testing
