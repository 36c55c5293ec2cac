#include "core/support/storage_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "core/support/journal.h"
#include "core/support/json_file.h"
#include "support/test_support.h"

namespace mcd::support {
namespace {

namespace fs = std::filesystem;

// The files as they are, by name, below a folder.
std::map<std::string, std::string> files_below(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().filename() != "fill") {
            files[entry.path().lexically_relative(folder).string()] = testing::read_file(entry.path());
        }
    }
    return files;
}

// A whole file and a journal line that cannot be written, for a full disk and for a folder without the
// right to write: a German sentence naming the cause and the file, everything on disk as it was, and the
// same writes succeed once there is room again.
TEST(StorageError, AFullDiskOrMissingRightsGiveAGermanSentenceAndLeaveTheFilesAsTheyWere) {
    struct Case {
        const char* name;
        std::string cause;
        int code;
    };
    const std::vector<Case> cases = {
        {"voll", "Kein Speicherplatz mehr auf dem Datenträger: ", ENOSPC},
        {"schreibgeschützt", "Keine Berechtigung, die Datei zu schreiben: ", EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::SmallDisk disk(1024);
        if (!disk.mounted()) {
            GTEST_SKIP() << testing::SMALL_DISK_UNAVAILABLE;
        }
        const fs::path folder = disk / "daten";
        fs::create_directories(folder);
        const fs::path state = folder / "active.json";
        write_file_atomic(state, "{\"records\": {}}\n");
        JournalWriter journal(state, stamp_of_snapshot("{\"records\": {}}\n"));
        journal.append("{\"set\": {\"phase\": \"query\"}}");
        const auto before = files_below(disk.path());

        const bool full = c.code == ENOSPC;
        if (full) {
            disk.fill();
        } else {
            if (!testing::file_modes_bind()) {
                GTEST_SKIP() << testing::FILE_MODES_DO_NOT_BIND;
            }
            fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
            fs::permissions(journal_path(state), fs::perms::owner_read);
        }
        const std::string large(300 * 1024, ' ');
        const std::vector<std::pair<fs::path, std::function<void()>>> writes = {
            {state, [&] { write_file_atomic(state, "{\"records\": {}," + large + "}\n"); }},
            {journal_path(state), [&] { journal.append("{\"set\": {\"phase\": \"" + large + "\"}}"); }},
        };
        for (const auto& [file, write] : writes) {
            try {
                write();
                ADD_FAILURE() << "no error for " << file;
            } catch (const StorageError& error) {
                EXPECT_EQ(std::string(error.what()), c.cause + file.string());
                EXPECT_EQ(error.path1(), file);
                EXPECT_EQ(error.code().value(), c.code);
            }
            EXPECT_EQ(files_below(disk.path()), before);
        }

        if (full) {
            disk.free();
        } else {
            fs::permissions(folder, fs::perms::owner_all);
            fs::permissions(journal_path(state), fs::perms::owner_read | fs::perms::owner_write);
        }
        for (const auto& [file, write] : writes) {
            write();
        }
        EXPECT_EQ(replay_journal(state, stamp_of_snapshot_file(state).value(),
                                 [](std::string_view) { return true; })
                      .lines,
                  0u);  // the snapshot was rewritten: the journal of the old one is stale
    }
}

TEST(StorageError, OtherCausesStayOrdinaryFileErrors) {
    EXPECT_EQ(storage_failure_text(std::error_code(EIO, std::generic_category()), "/d/x.json"), std::nullopt);
    EXPECT_EQ(storage_failure_text({}, "/d/x.json"), std::nullopt);
    EXPECT_EQ(storage_failure_text(std::error_code(EROFS, std::generic_category()), "/d/x.json"),
              "Der Datenträger ist schreibgeschützt: /d/x.json");
    testing::TempDir dir;
    try {
        write_file_atomic(dir / "fehlt" / "x.json", "{}");
        ADD_FAILURE() << "no error";
    } catch (const StorageError&) {
        ADD_FAILURE() << "a missing folder is no storage error";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
}

}  // namespace
}  // namespace mcd::support
