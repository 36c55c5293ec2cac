#include "core/setup/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/test_support.h"

namespace mcd::core {
namespace {

using testing::TempDir;
using testing::write_file;

TEST(Settings, MissingDamagedOrForeignShapedFileGivesDefaults) {
    TempDir dir;
    const auto path = dir / "settings.json";
    EXPECT_EQ(SettingsStore(path).load(), AppSettings{});
    for (const char* text : {"{kaputt", "[1, 2]", "\"text\"", "null"}) {
        write_file(path, text);
        EXPECT_EQ(SettingsStore(path).load(), AppSettings{}) << text;
    }
}

TEST(Settings, NumberBoundsOnLoading) {
    TempDir dir;
    const auto path = dir / "settings.json";
    struct Case {
        const char* value;
        int expected;
    };
    const Case cases[] = {{"0", 30},    {"1000", 500}, {"-5", 1},       {"null", 30}, {"\"\"", 30},
                          {"\"7\"", 7}, {"12.9", 12},  {"\"abc\"", 30}, {"[]", 30},   {"true", 1}};
    for (const auto& c : cases) {
        write_file(path, std::string("{\"max_reports_per_subject\": ") + c.value +
                             ", \"website_cache_max_gib\": " + c.value +
                             ", \"website_cache_max_age_days\": " + c.value + "}");
        const auto settings = SettingsStore(path).load();
        EXPECT_EQ(settings.max_reports_per_subject, c.expected) << c.value;
    }
    write_file(path, R"({"website_cache_max_gib": 0, "website_cache_max_age_days": 99999})");
    const auto settings = SettingsStore(path).load();
    EXPECT_EQ(settings.website_cache_max_gib, 8);
    EXPECT_EQ(settings.website_cache_max_age_days, 3650);
    write_file(path, R"({"website_cache_max_gib": 101, "website_cache_max_age_days": -1})");
    EXPECT_EQ(SettingsStore(path).load().website_cache_max_gib, 100);
    EXPECT_EQ(SettingsStore(path).load().website_cache_max_age_days, 1);
}

TEST(Settings, RecentFoldersAreFilteredAndCut) {
    TempDir dir;
    const auto path = dir / "settings.json";
    std::string list = "[\" \", 5, null";
    for (int i = 0; i < 150; ++i) {
        list += ", \"/f" + std::to_string(i) + "\"";
    }
    write_file(path, "{\"recent_folders\": " + list +
                         "], \"last_folder\": null, \"automatic_upload_own_files\": "
                         "\"ja\"}");
    const auto settings = SettingsStore(path).load();
    ASSERT_EQ(settings.recent_folders.size(), 100u);
    EXPECT_EQ(settings.recent_folders.front(), "/f0");
    EXPECT_EQ(settings.recent_folders.back(), "/f99");
    EXPECT_EQ(settings.last_folder, "");
    EXPECT_TRUE(settings.automatic_upload_own_files);
}

TEST(Settings, RememberFolderMovesToFrontAndDropsOldest) {
    AppSettings settings;
    for (int i = 0; i < 100; ++i) {
        settings.remember_folder("/data/f" + std::to_string(i));
    }
    EXPECT_EQ(settings.recent_folders.front(), "/data/f99");
    settings.remember_folder("/data//f50/./");
    EXPECT_EQ(settings.last_folder, "/data/f50");
    EXPECT_EQ(settings.recent_folders.size(), 100u);
    EXPECT_EQ(settings.recent_folders[0], "/data/f50");
    EXPECT_EQ(std::count(settings.recent_folders.begin(), settings.recent_folders.end(), "/data/f50"), 1);
    settings.remember_folder("/data/new");
    EXPECT_EQ(settings.recent_folders.size(), 100u);
    EXPECT_EQ(settings.recent_folders.back(), "/data/f1");  // f0 was the oldest
    EXPECT_EQ(normalized_folder_text("a/../b/"), "a/../b");
    EXPECT_EQ(normalized_folder_text("//x///y/."), "/x/y");
}

TEST(Settings, AuthorAndProductAreTextsThatDefaultToEmpty) {
    TempDir dir;
    const auto path = dir / "settings.json";
    testing::write_file(path, R"({"author_name": "Ansel", "author_company": null, "product_name": 7})");
    const AppSettings settings = SettingsStore(path).load();
    EXPECT_EQ(settings.author_name, "Ansel");
    EXPECT_EQ(settings.author_company, "");
    EXPECT_EQ(settings.author_email, "");
    EXPECT_EQ(settings.product_name, "7");
    EXPECT_EQ(settings.product_download_url, "");
}

TEST(Settings, SaveThenLoadGivesEqualSettingsInFieldOrder) {
    TempDir dir;
    const auto path = dir / "sub" / "settings.json";
    AppSettings settings;
    settings.automatic_upload_windows_files = true;
    settings.max_reports_per_subject = 12;
    settings.remember_folder("/home/anna/Builds");
    settings.remember_folder("/home/anna/Größe");
    settings.website_cache_directory = "/cache";
    settings.website_cache_max_gib = 3;
    settings.website_cache_max_age_days = 10;
    settings.author_name = "Jürgen Müller";
    settings.author_company = "Müller Werkzeuge";
    settings.author_email = "jm@example.org";
    settings.product_name = "Bildwerkzeug";
    settings.product_download_url = "https://example.org/bild.exe";
    settings.dialog_folder = "/home/anna/Größe/Setups";
    SettingsStore(path).save(settings);
    EXPECT_EQ(SettingsStore(path).load(), settings);
    const std::string text = testing::read_file(path);
    EXPECT_EQ(text.substr(0, 37), "{\n  \"automatic_upload_own_files\": fal");
    EXPECT_NE(text.find("\"/home/anna/Größe\""), std::string::npos);
    EXPECT_LT(text.find("website_cache_max_gib"), text.find("website_cache_max_age_days"));
    // The author and product come after the older members, in this order.
    std::size_t last = text.find("website_cache_max_age_days");
    for (const char* name :
         {"author_name", "author_company", "author_email", "product_name", "product_download_url"}) {
        const std::size_t at = text.find(std::string("\"") + name + "\": ");
        EXPECT_GT(at, last) << name;
        last = at;
    }
    EXPECT_NE(text.find("\"author_name\": \"Jürgen Müller\""), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_FALSE(std::filesystem::exists(dir / "sub" / "settings.json.tmp"));
}

TEST(Settings, TableLayoutsRoundTripAndDamagedMembersArePassedOver) {
    TempDir dir;
    const auto path = dir / "settings.json";
    AppSettings settings;
    TableLayout layout;
    layout.order = {"number", "warnings", "status", "file"};
    layout.widths = {{"number", 58}, {"warnings", 90}, {"file", 240}};
    layout.width = 1380;
    layout.hidden = {"signature"};
    layout.sort_column = "warnings";
    layout.sort_descending = true;
    settings.table_layouts["folderTable"] = layout;
    settings.table_layouts["websiteTable"] = TableLayout{};
    SettingsStore(path).save(settings);
    EXPECT_EQ(SettingsStore(path).load(), settings);

    // Without layouts the file has no member for them, as before.
    SettingsStore(path).save(AppSettings{});
    {
        std::ifstream in(path);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.find("table_layouts"), std::string::npos);
    }
    write_file(path, R"({"table_layouts": {"a": [1], "b": {"order": ["x", 3, ""], "widths": {"x": -4, "y": 80,
        "z": "wide"}, "width": "kaputt", "sort": 5, "descending": 1}}})");
    const AppSettings loaded = SettingsStore(path).load();
    ASSERT_EQ(loaded.table_layouts.size(), 1U);
    const TableLayout& kept = loaded.table_layouts.at("b");
    EXPECT_EQ(kept.order, (std::vector<std::string>{"x"}));
    EXPECT_EQ(kept.widths, (std::map<std::string, int>{{"y", 80}}));
    EXPECT_EQ(kept.width, 0);
    EXPECT_EQ(kept.sort_column, "5");
    EXPECT_TRUE(kept.sort_descending);
}

TEST(Settings, MatrixHeightsKeepWholePositivePixelsOnly) {
    TempDir dir;
    const auto path = dir / "settings.json";
    AppSettings settings;
    settings.matrix_heights = {{"folder", 180}, {"website", 96}};
    SettingsStore(path).save(settings);
    EXPECT_EQ(SettingsStore(path).load().matrix_heights, settings.matrix_heights);

    testing::write_file(path, R"({"matrix_heights": {"folder": 0, "website": -5, "a": "120", "b": 12.5,
        "c": 20000, "d": 240}})");
    EXPECT_EQ(SettingsStore(path).load().matrix_heights, (std::map<std::string, int>{{"d", 240}}));
    testing::write_file(path, R"({"matrix_heights": [180]})");
    EXPECT_TRUE(SettingsStore(path).load().matrix_heights.empty());
}

}  // namespace
}  // namespace mcd::core
