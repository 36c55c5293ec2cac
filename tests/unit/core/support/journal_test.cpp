#include "core/support/journal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace mcd::support {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

std::vector<std::string> replayed(const fs::path& snapshot, JournalReplay* result = nullptr,
                                  std::uint64_t from = 0) {
    std::vector<std::string> lines;
    const auto stamp = stamp_of_snapshot_file(snapshot);
    const JournalReplay replay = replay_journal(
        snapshot, stamp.value_or(SnapshotStamp{}),
        [&](std::string_view line) {
            lines.emplace_back(line);
            return line != "bad";
        },
        from);
    if (result) {
        *result = replay;
    }
    return lines;
}

TEST(Journal, LinesAreReplayedInOrderAndATornTailIsIgnoredAndCutOff) {
    testing::TempDir dir;
    const fs::path snapshot = dir / "state.json";
    testing::write_file(snapshot, "{\"a\": 1}\n");
    EXPECT_EQ(journal_path(snapshot), dir / "state.json.journal");
    EXPECT_TRUE(replayed(snapshot).empty());

    JournalWriter writer(snapshot, stamp_of_snapshot(testing::read_file(snapshot)));
    writer.append("{\"x\": 1}");
    writer.append("{\"x\": 2}");
    JournalReplay result;
    EXPECT_THAT(replayed(snapshot, &result), ElementsAre("{\"x\": 1}", "{\"x\": 2}"));
    EXPECT_TRUE(result.present);
    EXPECT_EQ(result.valid_bytes, fs::file_size(journal_path(snapshot)));
    EXPECT_EQ(writer.bytes(), result.valid_bytes);

    // Killed in the middle of a line: the line is lost, the ones before it stay.
    const std::string whole = testing::read_file(journal_path(snapshot));
    testing::write_file(journal_path(snapshot), whole + "{\"x\": 3, \"y\": [1, 2");
    EXPECT_THAT(replayed(snapshot, &result), ElementsAre("{\"x\": 1}", "{\"x\": 2}"));
    EXPECT_EQ(result.valid_bytes, whole.size());

    // The next writer cuts the torn part off first, so its line is not glued to it.
    JournalWriter next(snapshot, stamp_of_snapshot(testing::read_file(snapshot)), result.valid_bytes);
    next.append("{\"x\": 4}");
    EXPECT_THAT(replayed(snapshot), ElementsAre("{\"x\": 1}", "{\"x\": 2}", "{\"x\": 4}"));

    // Reading on from where an earlier replay stopped.
    EXPECT_THAT(replayed(snapshot, nullptr, whole.size()), ElementsAre("{\"x\": 4}"));

    // A line the owner cannot use ends the replay there.
    next.append("bad");
    next.append("{\"x\": 5}");
    EXPECT_THAT(replayed(snapshot), ElementsAre("{\"x\": 1}", "{\"x\": 2}", "{\"x\": 4}", "bad"));
}

TEST(Journal, AJournalOfAnotherSnapshotIsIgnored) {
    testing::TempDir dir;
    const fs::path snapshot = dir / "state.json";
    testing::write_file(snapshot, "{\"run_id\": \"1\", \"records\": {}}\n");
    JournalWriter writer(snapshot, stamp_of_snapshot(testing::read_file(snapshot)));
    writer.append("{\"x\": 1}");
    ASSERT_EQ(replayed(snapshot).size(), 1u);

    // The snapshot was rewritten (its journal should have been removed): same size, other bytes.
    testing::write_file(snapshot, "{\"run_id\": \"2\", \"records\": {}}\n");
    JournalReplay result;
    EXPECT_TRUE(replayed(snapshot, &result).empty());
    EXPECT_FALSE(result.present);

    // Large snapshots are told apart by their start and end as well as their size.
    std::string large(300000, ' ');
    large.front() = '{';
    large.back() = '}';
    testing::write_file(snapshot, large);
    const SnapshotStamp before = *stamp_of_snapshot_file(snapshot);
    EXPECT_EQ(before, stamp_of_snapshot(large));
    large[1] = '\n';
    EXPECT_NE(stamp_of_snapshot(large), before);
    large[1] = ' ';
    large[large.size() - 2] = '\n';
    EXPECT_NE(stamp_of_snapshot(large), before);

    remove_journal(snapshot);
    EXPECT_FALSE(fs::exists(journal_path(snapshot)));
    remove_journal(snapshot);  // already gone is fine
}

}  // namespace
}  // namespace mcd::support
