// A website download is named after where it led: the last segment of the final address after redirects,
// in the tables, the saved run and the vendor texts, never after its cache entry.
#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "gui/commands/report_commands.h"
#include "gui/widgets/sortable_table.h"
#include "scans/scan_fixture.h"

namespace mcd::gui::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

class WebsiteNamesTest : public ScanWindowTest {};

TEST_F(WebsiteNamesTest, ARedirectedDownloadIsNamedAfterItsFinalAddressAndTextsUseTheDownloadName) {
    const fs::path site = dir.path() / "site";
    write_file(site / "downloads" / "Setup Kassenbuch.exe", "MCD-STANDIN-DETECT setup");
    write_file(site / "releases" / "werkzeuge-3.2.exe", "tools");
    std::ofstream(site / "index.html") << R"(<html><body><a href="downloads/Setup%20Kassenbuch.exe">a</a>
        <a href="downloads/werkzeuge-latest.exe">b</a></body></html>)";
    const fs::path faults = dir.path() / "faults.json";
    std::ofstream(faults) << R"([{"path": "^/site/downloads/werkzeuge-latest\\.exe", "status": 302,
        "headers": {"Location": "/site/releases/werkzeuge-3.2.exe"}, "body": "", "content_type": "text/html"}])";
    start_standin(mcd::testing::StandinOptions()
                      .with_fixture(write_detecting_fixture(dir.path() / "fx"))
                      .with_site(site)
                      .with_faults(faults));
    MainWindow& first = open_scan_window();
    dialogs.answer(Answer::Yes, "Webseiten-Upload bestätigen");
    first.website_scans().start_website_scan(true, standin->site_url() + "/");
    wait_idle(first);
    ASSERT_EQ(first.state().website_records.size(), 2u) << first.state().website_summary;

    std::vector<std::string> names;
    for (std::size_t row = 0; row < website_view(first).table()->row_count(); ++row) {
        names.push_back(website_view(first).table()->model()->row_at(static_cast<int>(row)).at("file"));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Setup Kassenbuch.exe", "werkzeuge-3.2.exe"}));
    // The saved run keeps where the link led; its link stays the source.
    std::ifstream saved_file(*first.state().website_state_path);
    const core::Json saved = core::Json::parse(saved_file);
    bool redirected = false;
    for (const auto& record : saved.at("records")) {
        if (record.at("source_url").get<std::string>().ends_with("/downloads/werkzeuge-latest.exe")) {
            EXPECT_EQ(record.at("final_url"), standin->site_url() + "/releases/werkzeuge-3.2.exe");
            redirected = true;
        } else {
            EXPECT_FALSE(record.contains("final_url")) << record.dump();
        }
    }
    EXPECT_TRUE(redirected);

    // After a restart the scan's flagged file is the current one; its vendor text names the download.
    owned_window.reset();
    QApplication::processEvents();
    MainWindow& window = open_scan_window();
    ASSERT_TRUE(window.state().local_file);
    ASSERT_THAT(window.state().local_file->path.filename().string(), HasSubstr("Setup-20Kassenbuch"))
        << "the local file is the cache entry";
    window.report_commands().copy_vendor_text(std::nullopt);
    EXPECT_THAT(dialogs.clipboard, HasSubstr("Produkt: Setup Kassenbuch\n"));
    EXPECT_THAT(dialogs.clipboard, HasSubstr("Setup Kassenbuch.exe"));
    EXPECT_THAT(dialogs.clipboard, Not(HasSubstr("Setup-20Kassenbuch")));
}

}  // namespace
}  // namespace mcd::gui::testing
