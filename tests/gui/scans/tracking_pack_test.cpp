// The submission pack and the status page from the followed reports' view of the real window: the pack of
// the selected detection names the detections of the same file that share its vendor's engine and holds
// the file itself; the status page goes into the data folder and a second save changes only its block.

#include <QPushButton>

#include <gmock/gmock.h>

#include <fstream>

#include "core/release_gate/release_reports.h"
#include "core/single_file/hashing.h"
#include "core/support/text.h"
#include "core/tracking/report_tracker.h"
#include "gui/commands/pack_commands.h"
#include "scans/tracking_fixture.h"

namespace mcd::gui::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class TrackingPackTest : public TrackingWindowTest {
  protected:
    // A real file the tracker follows: BitDefender, Emsisoft (which uses BitDefender's engine) and
    // Microsoft detect it.
    void follow_a_file() {
        sample = dir.path() / "Werkzeug.exe";
        std::ofstream(sample, std::ios::binary) << "MZ Werkzeug 1.0 " << std::string(4000, 'x');
        sha256 = core::sha256_file(sample);
        core::FileReport report;
        report.sha256 = sha256;
        report.file_name = "Werkzeug.exe";
        report.last_analysis_date = support::to_unix_seconds(clock.now());
        report.engines = {{"BitDefender", "malicious", "Gen:Variant.Tedy.1", "", "", ""},
                          {"Emsisoft", "malicious", "Gen:Variant.Tedy.1 (B)", "", "", ""},
                          {"Microsoft", "malicious", "Trojan:Win32/Wacatac.B!ml", "", "", ""},
                          {"ESET-NOD32", "undetected", "", "", "", ""}};
        core::ReportTracker tracker(tracking_file(), &clock);
        tracker.observe(report);
        tracker.note_file(sha256, "Werkzeug.exe", {support::path_to_utf8(sample)});
    }

    fs::path sample;
    std::string sha256;
};

TEST_F(TrackingPackTest, ThePackOfTheSelectedDetectionAndTheStatusPage) {
    start_scripted_standin();
    follow_a_file();
    MainWindow& window = open_tracking_window();
    TrackingView& view = tracking_view(window);
    auto* pack_button = view.findChild<QPushButton*>(QStringLiteral("packButton"));
    auto* page_button = view.findChild<QPushButton*>(QStringLiteral("statusPageButton"));
    ASSERT_NE(pack_button, nullptr);
    ASSERT_NE(page_button, nullptr);

    // Without a selection the window says what is missing and writes nothing.
    view.table()->tree()->clearSelection();
    pack_button->click();
    EXPECT_EQ(calls_of("information", PACK_TITLE), 1u);

    select(window, "Werkzeug.exe", "Emsisoft");
    pack_button->click();
    wait_idle(window);
    const std::vector<core::SubmissionPack>& packs = window.packs().last_packs();
    ASSERT_EQ(packs.size(), 1u);
    EXPECT_EQ(packs[0].group.vendor.id, "bitdefender");
    EXPECT_EQ(packs[0].group.engines(), (std::vector<std::string>{"BitDefender", "Emsisoft"}));
    const fs::path folder = data_dir / "prepared-reports" / sha256;
    for (const char* name : {"BitDefender.txt", "BitDefender-E-Mail-Entwurf.eml", "BitDefender-Probe.zip",
                             "BitDefender-Anleitung.txt"}) {
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    }
    EXPECT_FALSE(fs::exists(folder / "Microsoft.txt")) << "only the selected detection's report";
    const ScriptedDialogs::Call* told = last_call("information");
    ASSERT_NE(told, nullptr);
    EXPECT_THAT(told->text, HasSubstr("Meldepaket für Bitdefender (E-Mail)"));
    // The tracker follows both engines on their own.
    for (const char* engine : {"BitDefender", "Emsisoft"}) {
        EXPECT_EQ(row_of(window, "Werkzeug.exe", engine).at("state"), "vorbereitet") << engine;
    }
    EXPECT_EQ(row_of(window, "Werkzeug.exe", "Microsoft").at("state"), "erkannt");

    page_button->click();
    const fs::path page = data_dir / "Meldestatus.md";
    ASSERT_TRUE(fs::exists(page));
    EXPECT_TRUE(fs::exists(data_dir / "Meldestatus.html"));
    std::string text;
    {
        std::ifstream in(page);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_THAT(text, HasSubstr("| Werkzeug.exe | `" + sha256 + "` | 3 |"));
    EXPECT_THAT(text, HasSubstr("| Emsisoft | Emsisoft | Gen:Variant.Tedy.1 (B) | vorbereitet |"));
    std::ofstream(page, std::ios::app) << "\nEigene Zeilen danach.\n";
    page_button->click();
    std::string again;
    {
        std::ifstream in(page);
        again.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_TRUE(again.ends_with(std::string(core::SUMMARY_END) + "\n\nEigene Zeilen danach.\n"));
    EXPECT_EQ(again.find(core::SUMMARY_BEGIN), text.find(core::SUMMARY_BEGIN));
}

}  // namespace
}  // namespace mcd::gui::testing
