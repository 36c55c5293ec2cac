#pragma once

#include <filesystem>

namespace mcd::platform {

// True for a Windows reparse point (junction, symbolic link, mount point). Off Windows always false:
// symbolic links are recognised there by their own file status.
bool is_reparse_point(const std::filesystem::path& path);

}  // namespace mcd::platform
