#include "core/release_status/status_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/release_gate/release_reports.h"
#include "core/tracking/report_tracker.h"
#include "support/test_support.h"
#include "unit/core/tracking/tracking_test_support.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;
using namespace tracking_testing;
using ::testing::HasSubstr;

const std::string FLAGGED = std::string(64, 'a');
const std::string CLEAN = std::string(64, 'c');

class StatusPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Microsoft and Avast detect the file, Microsoft's report is sent on day 1 and it clears on day 4.
        tracker_.observe(
            report_of(FLAGGED, "tool.exe", unix_at(start_),
                      {{"Microsoft", "malicious"}, {"Avast", "malicious"}, {"ESET-NOD32", "undetected"}}));
        clock_.advance(DAY);
        tracker_.mark_sent(FLAGGED, "Microsoft", "Portal", "T-1");
        clock_.advance(3 * DAY);
        tracker_.observe(
            report_of(FLAGGED, "tool.exe", unix_at(clock_.now()),
                      {{"Microsoft", "undetected"}, {"Avast", "malicious"}, {"ESET-NOD32", "undetected"}}));
    }

    StatusPageInput input() {
        StatusPageInput page;
        page.target = "release | 1.0";
        GateFile flagged;
        flagged.sha256 = FLAGGED;
        flagged.places = {"bin/tool.exe"};
        flagged.engines = 70;
        flagged.detections = {{"Avast", "malicious", "Win32:Malware-gen", "", "", ""},
                              {"Sophos", "malicious", "Generic <ML> | PUA", "", "", ""}};
        GateFile clean;
        clean.sha256 = CLEAN;
        clean.places = {"bin/clean.exe"};
        clean.engines = 70;
        page.files = {flagged, clean};
        page.entries = tracker_.entries();
        page.now = clock_.now();
        return page;
    }

    testing::TempDir dir_;
    const std::chrono::system_clock::time_point start_ =
        std::chrono::sys_days{std::chrono::year{2026} / 12 / 1};
    support::VirtualClock clock_{start_};
    ReportTracker tracker_{dir_ / "report-tracking.json", &clock_};
};

// Per file its name, SHA-256 and detections now; per detecting or followed engine its state, dates and
// days: a sent report that cleared shows both days, a detection not followed yet shows as "erkannt".
TEST_F(StatusPageTest, FilesAndEnginesWithStatesDatesAndDays) {
    const std::string block = status_block(input(), StatusPageFormat::markdown);
    EXPECT_TRUE(block.starts_with(std::string(SUMMARY_BEGIN) + "\n"));
    EXPECT_TRUE(block.ends_with(std::string(SUMMARY_END) + "\n"));
    EXPECT_THAT(block, HasSubstr("## Erkennungsstatus: release \\| 1.0\n"));
    EXPECT_THAT(block, HasSubstr("| bin/tool.exe | `" + FLAGGED + "` | 2/70 |\n"));
    EXPECT_THAT(block, HasSubstr("| bin/clean.exe | `" + CLEAN + "` | 0/70 |\n"));
    EXPECT_THAT(block,
                HasSubstr("| Avast | Avast | Win32:Malware-gen | erkannt | 01.12.2026 | – | – | – |\n"));
    EXPECT_THAT(block, HasSubstr("| Sophos | Sophos | Generic <ML> \\| PUA | erkannt | – | – | – | – |\n"));
    EXPECT_THAT(
        block,
        HasSubstr(
            "| Microsoft | Microsoft | – | bereinigt | 01.12.2026 | 02.12.2026 | 05.12.2026 | bereinigt "
            "nach 3 |\n"));
    EXPECT_EQ(block.find("### bin/clean.exe"), std::string::npos) << "a clean file has no engine table";

    const std::string html = status_block(input(), StatusPageFormat::html);
    EXPECT_THAT(html, HasSubstr("<td>Generic &lt;ML&gt; | PUA</td>"));
    EXPECT_THAT(html, HasSubstr("<h2>Erkennungsstatus: release | 1.0</h2>"));
}

// The second export replaces only its own block: every byte before and after it stays, in Markdown and in
// HTML; a new HTML page is a whole document and a page without markers gets the block before </body>.
TEST_F(StatusPageTest, ASecondExportChangesOnlyItsBlock) {
    for (const std::string name : {"NOTES.md", "status.HTML"}) {
        SCOPED_TRACE(name);
        const fs::path page = dir_ / name;
        const bool html = name.ends_with("HTML");
        const std::string head = html ? "<html><body>\n<h1>Version 1.0</h1>\r\n<p>Änderungen …</p>\n"
                                      : "# Version 1.0\r\n\nÄnderungen …  \n\n";
        const std::string tail =
            html ? "\n<p>Ende</p>\n</body></html>" : "\n## Danach\nkein Zeilenende am Schluss";
        testing::write_file(page, head + tail);
        write_status_page(page, input());
        const std::string first = testing::read_file(page);
        // Markdown: the page keeps every byte and the block follows; HTML: the block comes before </body>.
        ASSERT_TRUE(first.starts_with(html ? head + "\n<p>Ende</p>\n" : head + tail)) << first;
        EXPECT_THAT(first, HasSubstr(std::string(SUMMARY_BEGIN)));

        clock_.advance(2 * DAY);
        tracker_.mark_sent(FLAGGED, "Avast", "Formular");
        write_status_page(page, input());
        const std::string second = testing::read_file(page);
        const std::size_t begin = first.find(SUMMARY_BEGIN);
        const std::size_t end = first.find(SUMMARY_END) + SUMMARY_END.size();
        const std::size_t begin2 = second.find(SUMMARY_BEGIN);
        const std::size_t end2 = second.find(SUMMARY_END) + SUMMARY_END.size();
        EXPECT_EQ(second.substr(0, begin2), first.substr(0, begin));
        EXPECT_EQ(second.substr(end2), first.substr(end));
        EXPECT_NE(second.substr(begin2, end2 - begin2), first.substr(begin, end - begin));
        EXPECT_THAT(second, HasSubstr(html ? "<td>gesendet</td>" : "| gesendet |"));
        EXPECT_TRUE(second.ends_with(html ? "</body></html>" : std::string(SUMMARY_END) + "\n"));
    }

    const fs::path fresh = dir_ / "neu.html";
    write_status_page(fresh, input());
    const std::string page = testing::read_file(fresh);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"de\">"));
    EXPECT_TRUE(page.ends_with("</body>\n</html>\n"));
    EXPECT_THROW(write_status_page(dir_ / "status.txt", input()), std::invalid_argument);
    EXPECT_EQ(status_page_format("a/Notes.MarkDown"), StatusPageFormat::markdown);
    EXPECT_EQ(status_page_format("a/notes"), std::nullopt);
}

}  // namespace
}  // namespace mcd::core
