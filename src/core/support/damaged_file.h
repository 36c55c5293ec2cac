#pragma once

#include <chrono>
#include <filesystem>
#include <vector>

namespace mcd::support {

// How many damaged versions of one file are kept beside it.
inline constexpr int DAMAGED_COPIES_KEPT = 3;

// Called by a store that could not read its file, before it writes a new one in its place: moves the
// file aside as "NAME.damaged-YYYYMMDD-HHMMSS" (local time of `now`; "-2", "-3" … when that name is
// taken), removes older ones of the same file beyond the newest DAMAGED_COPIES_KEPT and logs one WARNING
// naming both. Returns the path it was moved to; empty when there is no regular file (nothing to keep) or
// when it cannot be moved, which is logged too: the store then writes as before. Throws nothing.
std::filesystem::path keep_damaged_file(
    const std::filesystem::path& file,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// A file that keep_damaged_file moved aside, and where it lies now.
struct KeptDamagedFile {
    std::filesystem::path file;
    std::filesystem::path kept;
};

// The files kept aside in this process since the last call, oldest first (at most the latest 100); each is
// handed out once, so the window tells of each once.
std::vector<KeptDamagedFile> take_kept_damaged_files();

}  // namespace mcd::support
