#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mcd::support {

// An append-only log of changes beside a large JSON file (its "snapshot"), so that a small change costs
// one short write instead of rewriting the whole file.
//
// The journal of `name.json` is `name.json.journal`. Its first line names the snapshot it continues
// (`{"journal": 1, "snapshot_size": N, "snapshot_fingerprint": "hex"}`); every further line is one JSON
// object with the changes of one save, written with a line feed and flushed to disk before the save
// returns. Readers apply the lines in order to the snapshot. A line without its line feed (the process
// was killed while writing it) and everything after it is ignored. A journal whose first line names
// another snapshot is stale (left behind when a rewrite of the snapshot was cut off before the journal
// was removed) and is ignored as a whole. The owner folds the journal into a rewritten snapshot once it
// grows past the snapshot's size and at the end of a run, then removes it.

std::filesystem::path journal_path(const std::filesystem::path& snapshot);

// Identifies one version of a snapshot by its size and the bytes of its start and end (cheap to take
// from a file of hundreds of megabytes, and unchanged when the file is copied elsewhere). Every save
// changes the start of a run state (its "updated_at"); a report cache that is rewritten holds exactly
// what it held plus its journal, so replaying a journal left beside it changes nothing.
struct SnapshotStamp {
    std::uint64_t size = 0;
    std::uint64_t fingerprint = 0;
    bool operator==(const SnapshotStamp&) const = default;
};
SnapshotStamp stamp_of_snapshot(std::string_view snapshot_text);
// The same, read from the file; nothing when it cannot be read.
std::optional<SnapshotStamp> stamp_of_snapshot_file(const std::filesystem::path& snapshot);

struct JournalReplay {
    bool present = false;           // a journal of this snapshot exists
    std::uint64_t valid_bytes = 0;  // length of the part made of whole lines that were applied
    std::uint64_t file_bytes = 0;   // length of the file as read
    std::uint64_t lines = 0;        // change lines applied
};

// Reads the journal beside `snapshot` and hands each change line to `apply`, from the byte offset `from`
// on (0: from the start, checking the first line against `stamp`). `apply` returns false for a line it
// cannot use, which ends the replay there.
JournalReplay replay_journal(const std::filesystem::path& snapshot, const SnapshotStamp& stamp,
                             const std::function<bool(std::string_view line)>& apply, std::uint64_t from = 0);
// The same, handing each line's byte offset in the journal file along with it.
JournalReplay replay_journal_at(const std::filesystem::path& snapshot, const SnapshotStamp& stamp,
                                const std::function<bool(std::string_view line, std::uint64_t offset)>& apply,
                                std::uint64_t from = 0);

// Writes change lines to the journal of one snapshot.
class JournalWriter {
  public:
    // `valid_bytes`: what a replay found usable in an existing journal of this snapshot (0: none). A torn
    // tail beyond it is cut off before the first append, so new lines never follow a broken one.
    JournalWriter(std::filesystem::path snapshot, const SnapshotStamp& stamp, std::uint64_t valid_bytes = 0);

    // Appends one line (the text must not contain a line feed) and flushes it to disk. A line that cannot be
    // written whole is cut off again, so the journal stays as it was; a full disk or missing rights raise
    // StorageError (storage_error.h), other failures filesystem_error.
    void append(std::string_view line);

    // Bytes of the journal including its first line.
    std::uint64_t bytes() const { return bytes_; }
    const SnapshotStamp& stamp() const { return stamp_; }

  private:
    std::filesystem::path path_;
    SnapshotStamp stamp_;
    std::uint64_t bytes_;
};

// Removes the journal of a snapshot (after the snapshot was rewritten with its changes).
void remove_journal(const std::filesystem::path& snapshot);

}  // namespace mcd::support
