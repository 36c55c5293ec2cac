#include "core/support/damaged_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>

#include "core/service/vt_report_cache.h"
#include "core/setup/install_identity.h"
#include "core/setup/settings.h"
#include "core/support/clock.h"
#include "core/support/logging.h"
#include "core/support/time_text.h"
#include "core/vendor/case_store.h"
#include "support/test_support.h"

namespace mcd::support {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The kept versions beside `file`: name and content, by name.
std::vector<std::pair<std::string, std::string>> kept_beside(const fs::path& file) {
    std::vector<std::pair<std::string, std::string>> kept;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(file.filename().string() + ".damaged-", 0) == 0) {
            kept.emplace_back(name, testing::read_file(entry.path()));
        }
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

std::string warning_line(const fs::path& file, const fs::path& kept) {
    return " | WARNING | Merlicon-Desk | Beschädigte Datei " + file.string() +
           " wird ersetzt; die alte liegt als " + kept.string() + " daneben.\n";
}

TEST(DamagedFile, IsKeptBesideUnderItsTimeAtMostTheNewestThreeWithAWarningEach) {
    testing::TempDir dir;
    configure_logging(dir / "logs");
    const fs::path file = dir / "case.json";
    const auto at = std::chrono::system_clock::now();
    const std::string stamp = format_local(at, "%Y%m%d-%H%M%S");
    const std::string later = format_local(at + std::chrono::seconds(90), "%Y%m%d-%H%M%S");

    EXPECT_EQ(keep_damaged_file(file, at), fs::path());  // no file, nothing to keep
    std::vector<fs::path> kept;
    for (int i = 1; i <= 5; ++i) {
        testing::write_file(file, "kaputt " + std::to_string(i));
        kept.push_back(keep_damaged_file(file, i < 5 ? at : at + std::chrono::seconds(90)));
        EXPECT_FALSE(fs::exists(file));
    }
    testing::write_file(dir / "other.json.damaged-20260101-000000", "another file's");
    shutdown_logging();

    EXPECT_EQ(kept[0], dir / ("case.json.damaged-" + stamp));
    EXPECT_EQ(kept[1], dir / ("case.json.damaged-" + stamp + "-2"));
    EXPECT_EQ(kept[4], dir / ("case.json.damaged-" + later));
    EXPECT_THAT(kept_beside(file), ElementsAre(std::pair{"case.json.damaged-" + stamp + "-3", "kaputt 3"},
                                               std::pair{"case.json.damaged-" + stamp + "-4", "kaputt 4"},
                                               std::pair{"case.json.damaged-" + later, "kaputt 5"}));
    EXPECT_TRUE(fs::exists(dir / "other.json.damaged-20260101-000000"));
    const std::string log = testing::read_file(dir / "logs" / "app.log");
    for (const fs::path& path : kept) {
        EXPECT_THAT(log, HasSubstr(warning_line(file, path)));
    }
    EXPECT_EQ(testing::read_file(dir / "logs" / "crash.log"), "");
}

class MemoryRegistry final : public core::RegistryAccess {
  public:
    std::optional<std::string> read() override { return value; }
    void write(const std::string& v) override { value = v; }
    std::optional<std::string> value = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
};

// Every store that finds its file unreadable keeps it beside the new one it writes.
TEST(DamagedFile, EveryStoreKeepsTheFileItCouldNotReadBeforeItWritesANewOne) {
    const std::string sha(64, 'a');
    struct Store {
        const char* name;
        std::string damaged;
        std::function<fs::path(const fs::path& dir)> replace;  // writes anew; returns the file
    };
    const std::vector<Store> stores = {
        {"Fallakte, abgeschnitten",
         "{\"schema\": \"tidewright.false-positive-case.v1\", \"runs\": [{\"status\"",
         [&](const fs::path& dir) {
             core::CaseStore store(dir / "cases");
             core::AutomaticRunResult result;
             result.status = "needs_upload";
             result.local_file.path = dir / "app.exe";
             result.local_file.sha256 = sha;
             return store.append_run(result);
         }},
        {"Fallakte, kein Objekt", "[1, 2]",
         [&](const fs::path& dir) {
             core::CaseStore store(dir / "cases");
             core::AutomaticRunResult result;
             result.local_file.sha256 = sha;
             return store.append_run(result);
         }},
        {"Berichtscache", "{\"" + sha + "\": {\"status\": \"clean\", \"report\": {",
         [&](const fs::path& dir) {
             core::VirusTotalReportCache cache(dir / "vt-report-cache.json");
             cache.put_unknown(sha);
             return dir / "vt-report-cache.json";
         }},
        {"Einstellungen", "{\"max_reports_per_subject\": ",
         [](const fs::path& dir) {
             const core::SettingsStore store(dir / "settings.json");
             store.save(store.load());
             return store.path();
         }},
        {"Installationskennung", "kaputt\n",
         [](const fs::path& dir) {
             core::InstallationIdentity identity(dir / "installation-id.txt",
                                                 std::make_shared<MemoryRegistry>());
             identity.get_or_create();
             return dir / "installation-id.txt";
         }},
    };
    for (const Store& store : stores) {
        SCOPED_TRACE(store.name);
        testing::TempDir dir;
        configure_logging(dir / "logs");
        // Where the store keeps its file: found by letting it write once.
        const fs::path file = store.replace(dir.path());
        testing::write_file(file, store.damaged);
        EXPECT_EQ(store.replace(dir.path()), file);
        shutdown_logging();

        const auto kept = kept_beside(file);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_TRUE(std::regex_match(kept[0].first, std::regex(".*\\.damaged-[0-9]{8}-[0-9]{6}")));
        EXPECT_EQ(kept[0].second, store.damaged);
        EXPECT_NE(testing::read_file(file), store.damaged);
        const std::string log = testing::read_file(dir / "logs" / "app.log");
        EXPECT_THAT(log, HasSubstr(warning_line(file, file.parent_path() / kept[0].first)));
        // A readable file is replaced without a copy.
        store.replace(dir.path());
        EXPECT_EQ(kept_beside(file).size(), 1u);
    }
}

}  // namespace
}  // namespace mcd::support
