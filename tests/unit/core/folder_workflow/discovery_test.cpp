#include "core/folder_workflow/discovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <stop_token>

#include "core/folder_workflow/run_records.h"
#include "core/service/errors.h"
#include "support/test_support.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

struct Collected {
    std::vector<std::string> errors;
    std::vector<std::string> skips;
    std::vector<std::pair<std::size_t, fs::path>> found;

    DiscoveryMessage on_error() {
        return [this](const std::string& m) { errors.push_back(m); };
    }
    DiscoveryMessage on_skip() {
        return [this](const std::string& m) { skips.push_back(m); };
    }
    DiscoveryProgress on_progress() {
        return [this](std::size_t n, const fs::path& p) { found.emplace_back(n, p); };
    }
};

std::vector<std::string> names_relative(const std::vector<fs::path>& paths, const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& p : paths) {
        out.push_back(p.lexically_relative(root).generic_string());
    }
    return out;
}

TEST(Discovery, TakesExeFilesByLastExtensionInAnyCaseAndSortsCaseFolded) {
    testing::TempDir dir;
    for (const char* name : {"b.exe", "A.exe", "TOOL.EXE", "tool.exe.bak", ".exe", "tool.ex", "setup.exe.",
                             "noext", "sub/z.Exe", "Sub2/a.exe", "x.\xef\xbd\x85\xef\xbd\x98\xef\xbd\x85"}) {
        testing::write_file(dir / name, "x");
    }
    Collected seen;
    const auto found = discover_executables(dir.path(), seen.on_error(), seen.on_skip(), seen.on_progress());
    EXPECT_THAT(names_relative(found, dir.path()),
                ElementsAre("A.exe", "b.exe", "sub/z.Exe", "Sub2/a.exe", "TOOL.EXE"));
    EXPECT_THAT(seen.errors, IsEmpty());
    EXPECT_THAT(seen.skips, IsEmpty());
    // Progress numbers count up in walk order, and every found file is reported once.
    ASSERT_EQ(seen.found.size(), 5u);
    for (std::size_t i = 0; i < seen.found.size(); ++i) {
        EXPECT_EQ(seen.found[i].first, i + 1);
    }
    EXPECT_EQ(count_executables(dir.path()), 5u);
}

TEST(Discovery, ExtensionRuleTable) {
    struct Case {
        const char* name;
        bool exe;
    };
    for (const Case& c :
         {Case{"a.exe", true}, Case{"a.EXE", true}, Case{"a.b.eXe", true}, Case{".exe", false},
          Case{"setup.exe.bak", false}, Case{"setup.exe.", false}, Case{"a.ex", false}, Case{"a.exee", false},
          Case{"exe", false}, Case{"a.\xc3\xa9xe", false}}) {
        EXPECT_EQ(has_exe_extension(c.name), c.exe) << c.name;
    }
}

TEST(Discovery, NeverEntersOrTakesSymbolicLinks) {
    testing::TempDir dir;
    testing::TempDir outside;
    testing::write_file(outside / "behind/hidden.exe", "x");
    testing::write_file(outside / "target.exe", "x");
    testing::write_file(dir / "real/own.exe", "x");
    fs::create_directory_symlink(outside / "behind", dir / "real/linked-folder");
    fs::create_symlink(outside / "target.exe", dir / "linked.exe");
    fs::create_symlink(outside / "gone.exe", dir / "dangling.exe");
    fs::create_symlink(outside / "target.exe", dir / "linked-not-exe.txt");
    fs::create_directory_symlink(dir / "real", dir / "real/loop");

    Collected seen;
    const auto found = discover_executables(dir.path(), seen.on_error(), seen.on_skip());
    EXPECT_THAT(names_relative(found, dir.path()), ElementsAre("real/own.exe"));
    const std::string root = dir.path().string();
    EXPECT_THAT(seen.skips,
                UnorderedElementsAre("Verknüpfter Ordner übersprungen: " + root + "/real/linked-folder",
                                     "Verknüpfter Ordner übersprungen: " + root + "/real/loop",
                                     "Verknüpfte Datei übersprungen: " + root + "/linked.exe",
                                     "Verknüpfte Datei übersprungen: " + root + "/dangling.exe"));
    EXPECT_THAT(seen.errors, IsEmpty());

    Collected counted;
    EXPECT_EQ(count_executables(dir.path(), counted.on_error(), counted.on_skip()), 1u);
    EXPECT_THAT(counted.skips,
                UnorderedElementsAre(seen.skips[0], seen.skips[1], seen.skips[2], seen.skips[3]));

    EXPECT_TRUE(_is_reparse_point(dir / "linked.exe"));
    EXPECT_TRUE(_is_reparse_point(dir / "real/linked-folder"));
    EXPECT_TRUE(_is_reparse_point(dir / "missing-entry"));  // an unreadable own status counts as a link
    EXPECT_FALSE(_is_reparse_point(dir / "real/own.exe"));
}

TEST(Discovery, RootThatIsNoFolderFailsBeforeAnyCallback) {
    testing::TempDir dir;
    testing::write_file(dir / "file.exe", "x");
    for (const fs::path& root : {dir / "missing", dir / "file.exe"}) {
        int calls = 0;
        const DiscoveryMessage count_call = [&](const std::string&) { ++calls; };
        try {
            discover_executables(root, count_call, count_call,
                                 [&](std::size_t, const fs::path&) { ++calls; });
            ADD_FAILURE() << "no error for " << root;
        } catch (const fs::filesystem_error& error) {
            EXPECT_EQ(error.code(), std::make_error_code(std::errc::not_a_directory));
            EXPECT_EQ(error.path1(), root);
        }
        EXPECT_THROW(count_executables(root), fs::filesystem_error);
        EXPECT_EQ(calls, 0);
    }
}

TEST(Discovery, RelativeRootIsMadeAbsoluteLexically) {
    testing::TempDir dir;
    testing::write_file(dir / "sub/a.exe", "x");
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const auto found = discover_executables("sub/../sub/");
    fs::current_path(before);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], dir / "sub/a.exe");
}

TEST(Discovery, CancellationBeforeAndDuringTheWalk) {
    testing::TempDir dir;
    for (int i = 0; i < 5; ++i) {
        testing::write_file(dir / ("d" + std::to_string(i) + "/f.exe"), "x");
    }
    std::stop_source already;
    already.request_stop();
    try {
        count_executables(dir.path(), {}, {}, already.get_token());
        ADD_FAILURE() << "not cancelled";
    } catch (const VirusTotalError& error) {
        EXPECT_STREQ(error.what(), "Ordnersuche wurde abgebrochen.");
        EXPECT_FALSE(error.status_code.has_value());
    }

    std::stop_source during;
    std::size_t seen = 0;
    EXPECT_THROW(discover_executables(
                     dir.path(), {}, {},
                     [&](std::size_t n, const fs::path&) {
                         seen = n;
                         if (n == 2) {
                             during.request_stop();
                         }
                     },
                     during.get_token()),
                 VirusTotalError);
    EXPECT_EQ(seen, 2u);
}

// The run's search: one walk, its lines numbered out of the total in walk order, the paths sorted; a stop
// between the lines ends it; a root that is no folder is noted before its error goes on.
TEST(Discovery, RunSearchCountsOutOfItsOwnTotalAndStopsBetweenLines) {
    testing::TempDir dir;
    for (const char* name : {"b/Zwei.EXE", "a/eins.exe", "drei.exe", "c/vier.exe", "c/text.txt"}) {
        testing::write_file(dir / name, "x");
    }
    std::vector<std::pair<std::string, int>> lines;
    const FolderDiscovery found = discover_for_run(
        dir.path(), {}, {},
        [&](const std::string& message, int percent) { lines.emplace_back(message, percent); });
    EXPECT_EQ(found.total, 4u);
    EXPECT_THAT(found.paths,
                ElementsAre(dir / "a/eins.exe", dir / "b/Zwei.EXE", dir / "c/vier.exe", dir / "drei.exe"));
    ASSERT_EQ(lines.size(), 4u);
    const std::vector<int> percents{7, 13, 18, 24};  // min(24, 2 + 22 n / 4)
    std::vector<std::string> names;
    for (std::size_t n = 1; n <= 4; ++n) {
        const std::string prefix = "[" + std::to_string(n) + "/4] EXE-Datei gefunden: ";
        ASSERT_EQ(lines[n - 1].first.rfind(prefix, 0), 0u) << lines[n - 1].first;
        names.push_back(lines[n - 1].first.substr(prefix.size()));
        EXPECT_EQ(lines[n - 1].second, percents[n - 1]);
    }
    EXPECT_THAT(names, ::testing::UnorderedElementsAre("eins.exe", "Zwei.EXE", "vier.exe", "drei.exe"));

    std::stop_source stop;
    std::size_t seen = 0;
    EXPECT_THROW(discover_for_run(
                     dir.path(), {}, {},
                     [&](const std::string&, int) {
                         if (++seen == 2) {
                             stop.request_stop();
                         }
                     },
                     stop.get_token()),
                 VirusTotalCancelled);
    EXPECT_EQ(seen, 2u);

    std::vector<std::string> notes;
    EXPECT_THROW(discover_for_run(dir / "fehlt", [&](const std::string& m) { notes.push_back(m); }, {}, {}),
                 fs::filesystem_error);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].rfind("Vorabzähllauf fehlgeschlagen, genaue Anzahl unbekannt: ", 0), 0u);
}

TEST(Discovery, FolderThatVanishesMidWalkIsReportedAndTheWalkGoesOn) {
    testing::TempDir dir;
    testing::write_file(dir / "first.exe", "x");
    testing::write_file(dir / "later/inner.exe", "x");
    testing::write_file(dir / "stays/kept.exe", "x");
    Collected seen;
    // The first file is taken while the subfolders are still waiting; removing one of them then is what a
    // folder deleted by someone else during the walk looks like.
    const auto found = discover_executables(dir.path(), seen.on_error(), seen.on_skip(),
                                            [&](std::size_t n, const fs::path&) {
                                                if (n == 1) {
                                                    fs::remove_all(dir / "later");
                                                }
                                            });
    EXPECT_THAT(names_relative(found, dir.path()), ElementsAre("first.exe", "stays/kept.exe"));
    ASSERT_EQ(seen.errors.size(), 1u);
    EXPECT_THAT(seen.errors[0], HasSubstr("Ordner übersprungen: " + (dir / "later").string()));
}

TEST(Discovery, UnreadableFolderIsReportedAndTheWalkGoesOn) {
    if (!testing::file_modes_bind()) {
        GTEST_SKIP() << testing::FILE_MODES_DO_NOT_BIND;
    }
    testing::TempDir dir;
    testing::write_file(dir / "locked/inner.exe", "x");
    testing::write_file(dir / "open/kept.exe", "x");
    fs::permissions(dir / "locked", fs::perms::none);
    Collected seen;
    const auto found = discover_executables(dir.path(), seen.on_error(), seen.on_skip());
    fs::permissions(dir / "locked", fs::perms::owner_all);
    EXPECT_THAT(names_relative(found, dir.path()), ElementsAre("open/kept.exe"));
    ASSERT_EQ(seen.errors.size(), 1u);
    EXPECT_THAT(seen.errors[0], HasSubstr("Ordner übersprungen: "));
}

TEST(Discovery, NonUtf8FileNamesAreFoundByTheirRealPath) {
    testing::TempDir dir;
    const fs::path odd = dir / std::string("caf\xe9-\xff.exe");
    testing::write_file(odd, "x");
    const auto found = discover_executables(dir.path());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], odd);
    EXPECT_TRUE(fs::exists(found[0]));
    EXPECT_FALSE(is_backup_named(odd));
}

TEST(BackupName, PatternTable) {
    struct Case {
        const char* stem;
        bool backup;
    };
    for (const Case& c : {
             Case{"MyApp_backup", true},
             Case{"MyApp Back-Up", true},
             Case{"tool back up", true},
             Case{"Setup 1.2", true},
             Case{"tool-20240131", true},
             Case{"tool 2024-01-31", true},
             Case{"tool_2024.01.31", true},
             Case{"v3.1.4", true},
             Case{"10.0.0.1", true},
             Case{"Kobalt", true},
             Case{"Holder", true},
             Case{"KOPIE", true},
             Case{"Sicherungskopie", true},
             Case{"app.bak", true},
             Case{"Archiv", true},
             Case{"12345678", true},
             Case{"tool \xd9\xa3.\xd9\xa4", true},  // Arabic-Indic digits 3.4
             Case{"setup", false},
             Case{"tool-2024", false},
             Case{"v3", false},
             Case{"1234567", false},
             Case{"Tool", false},
             Case{"", false},
             Case{"caf\xe9", false},  // invalid UTF-8 is replaced, not a crash
         }) {
        EXPECT_EQ(matches_backup_name(c.stem), c.backup) << c.stem;
    }
    EXPECT_TRUE(is_backup_named("/x/Tool_old.exe"));
    EXPECT_FALSE(is_backup_named("/x_old/tool.exe"));  // only the stem counts
    EXPECT_FALSE(is_backup_named("/x/tool.exe"));
    EXPECT_TRUE(is_backup_named("/x/tool 1.2.exe"));
}

TEST(BackupName, BackupNamedExecutablesKeepsTheGivenOrder) {
    const std::vector<fs::path> paths{"/a/z_copy.exe", "/a/tool.exe", "/a/a_old.exe", "/b/setup.exe"};
    EXPECT_THAT(backup_named_executables(paths),
                ElementsAre(fs::path("/a/z_copy.exe"), fs::path("/a/a_old.exe")));
}

FolderFileResult record_of(const std::string& sha, std::vector<fs::path> paths) {
    FolderFileResult record;
    record.local_file.sha256 = sha;
    record.local_file.path = paths.empty() ? fs::path() : paths.front();
    record.paths = std::move(paths);
    return record;
}

void set_mtime(const fs::path& path, int seconds_ago) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(seconds_ago));
}

TEST(BackupName, LatestBackupHashesPicksTheNewestBackupOnlyFilePerFolder) {
    testing::TempDir dir;
    for (const char* name : {"app_old.exe", "app_alt.exe", "tool_backup.exe", "tool.exe", "other/x_copy.exe",
                             "same/a_old.exe", "same/b_old.exe"}) {
        testing::write_file(dir / name, name);
    }
    set_mtime(dir / "app_old.exe", 300);
    set_mtime(dir / "app_alt.exe", 100);
    set_mtime(dir / "tool_backup.exe", 10);  // newest, but also found under a plain name
    set_mtime(dir / "other/x_copy.exe", 50);
    const auto same_time = fs::last_write_time(dir / "same/a_old.exe");
    fs::last_write_time(dir / "same/b_old.exe", same_time);

    const std::vector<FolderFileResult> records{
        record_of("old", {dir / "app_old.exe"}),
        record_of("alt", {dir / "app_alt.exe", dir / "other/x_copy.exe"}),  // wins in two folders
        record_of("mixed", {dir / "tool_backup.exe", dir / "tool.exe"}),
        record_of("first-same", {dir / "same/a_old.exe"}),
        record_of("second-same", {dir / "same/b_old.exe"}),
        record_of("vanished", {dir / "gone_old.exe"}),
        record_of("no-paths", {}),
    };
    EXPECT_THAT(latest_backup_hashes(records), UnorderedElementsAre("alt", "first-same"));
}

}  // namespace
}  // namespace mcd::core
