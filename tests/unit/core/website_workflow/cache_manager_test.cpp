#include "core/website_workflow/cache_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "core/support/json_file.h"
#include "core/support/text.h"
#include "support/test_support.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;
using mcd::testing::TempDir;
using mcd::testing::write_file;

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// One cache entry of `size` bytes; `used_at` < 0 leaves the metadata out.
fs::path add_entry(const fs::path& folder, const std::string& name, std::size_t size, double used_at,
                   double downloaded_at = 0) {
    const fs::path exe = folder / name;
    write_file(exe, std::string(size, 'x'));
    if (used_at >= 0) {
        support::Json meta = support::Json::object();
        meta["url"] = "https://h/" + name;
        meta["etag"] = "";
        meta["last_modified"] = "";
        meta["downloaded_at"] = downloaded_at;
        meta["last_used_at"] = used_at;
        support::write_json_file(cache_metadata_path(exe), meta);
    }
    return exe;
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(WebsiteCache, ManagedNames) {
    EXPECT_TRUE(is_managed_cache_name("0123456789abcdef-tool.exe"));
    EXPECT_TRUE(is_managed_cache_name("0123456789ABCDEF-Tool.EXE"));
    EXPECT_FALSE(is_managed_cache_name("0123456789abcdef-.exe"));
    EXPECT_FALSE(is_managed_cache_name("0123456789abcde-tool.exe"));
    EXPECT_FALSE(is_managed_cache_name("0123456789abcdeg-tool.exe"));
    EXPECT_FALSE(is_managed_cache_name("tool.exe"));
    EXPECT_FALSE(is_managed_cache_name("0123456789abcdef-tool.exe.meta.json"));
    EXPECT_TRUE(is_partial_cache_name("0123456789abcdef-tool.exe.part"));
    EXPECT_FALSE(is_partial_cache_name("0123456789abcdef-tool.part"));
}

TEST(WebsiteCache, StatsAndClearingTouchOnlyManagedFiles) {
    TempDir temp;
    const fs::path cache = temp / "cache";
    add_entry(cache, "0123456789abcdef-a.exe", 100, 5000.0);
    add_entry(cache, "1123456789abcdef-b.exe", 50, -1);  // no metadata: its modification time counts
    add_entry(cache, "2123456789ABCDEF-C.EXE", 7, 0.0, 3000.0);
    write_file(cache / "3123456789abcdef-stray.exe.part", "partial");
    write_file(cache / "4123456789abcdef-gone.exe.meta.json", "{}");
    write_file(cache / "notes.txt", "foreign");
    write_file(cache / "tool.exe", "foreign executable");
    fs::create_directories(cache / "5123456789abcdef-folder.exe");

    const WebsiteCacheStats stats = website_cache_stats(cache);
    EXPECT_EQ(stats.files, 3u);
    EXPECT_EQ(stats.bytes, 157u);
    ASSERT_TRUE(stats.oldest_used_at.has_value());
    EXPECT_DOUBLE_EQ(*stats.oldest_used_at, 3000.0);

    const WebsiteCacheClearResult cleared = clear_website_cache(cache);
    EXPECT_EQ(cleared.bytes_before, 157u);
    EXPECT_EQ(cleared.files_removed, 6u);  // three executables, two metadata files, one stray partial file
    EXPECT_THAT(names_in(cache),
                ::testing::UnorderedElementsAre("4123456789abcdef-gone.exe.meta.json", "notes.txt",
                                                "tool.exe", "5123456789abcdef-folder.exe"));
    EXPECT_EQ(website_cache_stats(cache).files, 0u);
    EXPECT_FALSE(website_cache_stats(temp / "missing").oldest_used_at.has_value());
}

TEST(WebsiteCache, LastUseFallsBackToDownloadTimeAndModificationTime) {
    TempDir temp;
    const fs::path used = add_entry(temp.path(), "0123456789abcdef-a.exe", 1, 200.0, 100.0);
    const fs::path downloaded = add_entry(temp.path(), "1123456789abcdef-b.exe", 1, 0.0, 100.0);
    const fs::path never = add_entry(temp.path(), "2123456789abcdef-c.exe", 1, 0.0, 0.0);
    const fs::path damaged = add_entry(temp.path(), "3123456789abcdef-d.exe", 1, -1);
    write_file(cache_metadata_path(damaged), "{ kaputt");
    fs::last_write_time(damaged, fs::file_time_type::clock::now() - std::chrono::hours(48));

    EXPECT_DOUBLE_EQ(_last_used_at(used), 200.0);
    EXPECT_DOUBLE_EQ(_last_used_at(downloaded), 100.0);
    EXPECT_DOUBLE_EQ(_last_used_at(never), 0.0);
    EXPECT_NEAR(_last_used_at(damaged), now_seconds() - 48 * 3600.0, 5.0);
}

TEST(WebsiteCache, PruneRemovesExpiredThenLeastRecentlyUsed) {
    TempDir temp;
    const double now = now_seconds();
    const fs::path cache = temp / "cache";
    const fs::path expired = add_entry(cache, "0123456789abcdef-expired.exe", 100, now - 10 * 86400.0);
    const fs::path never = add_entry(cache, "1123456789abcdef-never.exe", 300, 0.0);
    const fs::path older = add_entry(cache, "2123456789abcdef-older.exe", 300, now - 3 * 86400.0);
    const fs::path newer = add_entry(cache, "3123456789abcdef-newer.exe", 300, now - 43200.0);
    write_file(cache / "foreign.bin", std::string(5000, 'f'));

    // Age only: the never-used entry does not expire.
    WebsiteCacheStats stats = prune_website_cache(cache, 7, 100000);
    EXPECT_FALSE(fs::exists(expired));
    EXPECT_FALSE(fs::exists(cache_metadata_path(expired)));
    EXPECT_EQ(stats.files, 3u);
    EXPECT_EQ(stats.bytes, 900u);

    // 900 cached plus 200 to come into 1000: the never-used entry goes first; excluded ones are skipped.
    stats = prune_website_cache(cache, 7, 1000, 200, {cache / "." / never.filename()});
    EXPECT_TRUE(fs::exists(never));
    EXPECT_FALSE(fs::exists(older));
    EXPECT_TRUE(fs::exists(newer));
    EXPECT_EQ(stats.bytes, 600u);

    stats = prune_website_cache(cache, 7, 700, 200);
    EXPECT_FALSE(fs::exists(never));
    EXPECT_EQ(stats.bytes, 300u);
    EXPECT_TRUE(fs::exists(cache / "foreign.bin"));

    // A maximum age below one day counts as one day.
    add_entry(cache, "4123456789abcdef-hours.exe", 1, now - 3600.0);
    EXPECT_EQ(prune_website_cache(cache, 0, 100000).files, 2u);
}

TEST(WebsiteCache, CacheDirectory) {
    TempDir temp;
    mcd::testing::EnvGuard env;
    env.set("MCD_DATA_DIR", (temp / "data").string());
    env.set("MCD_TEST_CACHE_ROOT", (temp / "root").string());
    fs::create_directories(temp / "real");
    fs::create_directory_symlink(temp / "real", temp / "link");

    EXPECT_EQ(website_cache_directory(""), fs::canonical(temp.path()) / "data" / "website-cache");
    EXPECT_EQ(website_cache_directory("  "), fs::canonical(temp.path()) / "data" / "website-cache");
    EXPECT_EQ(website_cache_directory(" ${MCD_TEST_CACHE_ROOT}/cache "),
              fs::canonical(temp.path()) / "root" / "cache");
    EXPECT_EQ(website_cache_directory("$MCD_TEST_CACHE_ROOT/c2"), fs::canonical(temp.path()) / "root" / "c2");
    EXPECT_EQ(website_cache_directory((temp / "link" / "cache").string()),
              fs::canonical(temp.path()) / "real" / "cache");
    EXPECT_TRUE(website_cache_directory("relative-cache").is_absolute());
    env.set("HOME", (temp / "home").string());
    EXPECT_EQ(website_cache_directory("~/web"), fs::weakly_canonical(temp / "home" / "web"));
    // Unknown references stay as written.
    EXPECT_EQ(website_cache_directory((temp / "$MCD_NOT_SET_ANYWHERE").string()).filename(),
              "$MCD_NOT_SET_ANYWHERE");
}

}  // namespace
}  // namespace mcd::core
