#include "core/setup/config.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace mcd::core {
namespace {

TEST(Config, SafeFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"Microsoft", "Microsoft"},
        {"ESET-NOD32", "ESET-NOD32"},
        {"Avast Mobile", "Avast-Mobile"},
        {" . . x . ", "x"},
        {"äöü", "eintrag"},
        {"", "eintrag"},
        {"...---", "eintrag"},
        {"a//b  c", "a-b-c"},
        {"Grüße.exe", "Gr-e.exe"},
        {"  -file_1.txt.", "file_1.txt"},
        // Long names (from an answer or a saved file) are cut, and never end in a dot or dash there.
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
         "a"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...."
         ".bbbbbbb",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(safe_file_name(input), expected) << input;
    }
}

TEST(Config, ApiKeyForm) {
    const std::string key(64, 'a');
    EXPECT_TRUE(api_key_looks_valid(key));
    EXPECT_TRUE(api_key_looks_valid("  " + std::string(32, 'F') + std::string(32, '0') + "\n"));
    EXPECT_FALSE(api_key_looks_valid(std::string(63, 'a')));
    EXPECT_FALSE(api_key_looks_valid(std::string(65, 'a')));
    EXPECT_FALSE(api_key_looks_valid(std::string(63, 'a') + "g"));
    EXPECT_FALSE(api_key_looks_valid(std::string(31, 'a') + " " + std::string(32, 'a')));
    EXPECT_FALSE(api_key_looks_valid(""));
}

TEST(Config, ApiKeyLookupOrderAndSource) {
    testing::EnvGuard env;
    env.set("VT_API_KEY", "   ");
    env.set("VIRUSTOTAL_API_KEY", "  second  ");
    env.set("VIRUS_TOTAL_API_KEY", "third");
    auto found = find_api_key();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->value, "second");
    EXPECT_EQ(found->source, "Prozess:VIRUSTOTAL_API_KEY");
    env.set("VT_API_KEY", "first");
    EXPECT_EQ(find_api_key()->source, "Prozess:VT_API_KEY");
    env.set("VT_API_KEY", std::nullopt);
    env.set("VIRUSTOTAL_API_KEY", std::nullopt);
    env.set("VIRUS_TOTAL_API_KEY", std::nullopt);
    EXPECT_FALSE(find_api_key());
}

TEST(Config, DataFolderOverrideAndFolders) {
    testing::TempDir dir;
    testing::EnvGuard env;
    env.set("MCD_DATA_DIR", (dir / "daten").string());
    EXPECT_EQ(data_dir(), dir / "daten");
    EXPECT_TRUE(std::filesystem::is_directory(logs_dir()));
    EXPECT_EQ(cases_dir(), dir / "daten" / "cases");
    EXPECT_TRUE(std::filesystem::is_directory(prepared_reports_dir()));
    // Blanks only: no effect, the development tree's own folder is used.
    env.set("MCD_DATA_DIR", "   ");
    EXPECT_EQ(data_dir(), project_root() / ".data");
    env.set("HOME", dir.path().string());
    env.set("MCD_DATA_DIR", "~/tilde");
    EXPECT_EQ(data_dir(), dir / "tilde");
}

TEST(Config, DevelopmentOverridesAndResources) {
    testing::EnvGuard env;
    env.set("MCD_VT_API_BASE", "https://127.0.0.1:1234/api/v3/");
    EXPECT_EQ(vt_api_base(), "https://127.0.0.1:1234/api/v3");
    env.set("MCD_DEV_MIN_INTERVAL", "0.5");
    EXPECT_EQ(dev_min_interval(), 0.5);
    env.set("MCD_DEV_MIN_INTERVAL", "abc");
    EXPECT_FALSE(dev_min_interval());
    EXPECT_EQ(resource_path("logo-256.png"), project_root() / "assets" / "logo-256.png");
    EXPECT_TRUE(std::filesystem::exists(project_root() / "src" / "core"));
}

TEST(Config, PackagedResourcesOfAnInstalledProgram) {
    namespace fs = std::filesystem;
    struct Case {
        const char* program_folder;
        const char* made_folder;  // created below the temporary folder before the lookup
        const char* expected;
    };
    const Case cases[] = {
        // Installed below a prefix: the shared data folder, when it holds the resources.
        {"usr/bin", "usr/share/merlicon-desk/assets", "usr/share/merlicon-desk"},
        {"opt/md/bin", "opt/md/share/merlicon-desk/assets", "opt/md/share/merlicon-desk"},
        // The shared folder without resources, or a program outside a bin folder: beside the program.
        {"usr/bin", "usr/share/merlicon-desk", "usr/bin"},
        {"build/app", "build/share/merlicon-desk/assets", "build/app"},
        {"usr/bin", "usr/bin/assets", "usr/bin"},
    };
    for (const auto& c : cases) {
        testing::TempDir dir;
        fs::create_directories(dir / c.program_folder);
        fs::create_directories(dir / c.made_folder);
        EXPECT_EQ(packaged_resource_root(dir / c.program_folder), dir / c.expected) << c.program_folder;
    }
}

}  // namespace
}  // namespace mcd::core
