#pragma once

// Pieces of the report cache's files, for the cache's own source: what tells one version of the file from
// another, where an entry's text lies, and a reader of such pieces.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/support/journal.h"

namespace mcd::core::cache_pieces {

// What tells one version of the file from another without reading it.
struct FileStamp {
    std::uintmax_t device = 0;
    std::uintmax_t inode = 0;
    std::intmax_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stamp_of(const std::filesystem::path& path);

// Where an entry's text lies: the raw value in the snapshot, the journal line that stored it, or (before
// the first snapshot is written) the line in memory.
enum class Where : std::uint8_t { snapshot, journal, memory };

struct Slot {
    std::string sha;
    Where where = Where::snapshot;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::string line;  // Where::memory only
};

// Reads pieces of the snapshot and of its journal, each file opened once when first needed. Not kept
// between calls on Windows, where an open file could not be replaced by another writer.
class PieceReader {
  public:
    explicit PieceReader(const std::filesystem::path& snapshot)
        : snapshot_(snapshot), journal_(support::journal_path(snapshot)) {}

    std::optional<std::string> read(Where where, std::uint64_t offset, std::uint64_t length);

  private:
    std::filesystem::path snapshot_;
    std::filesystem::path journal_;
    std::ifstream snapshot_in_;
    std::ifstream journal_in_;
};

}  // namespace mcd::core::cache_pieces
