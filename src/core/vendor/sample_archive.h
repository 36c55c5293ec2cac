#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace mcd::core {

// Writes a zip at `target` that holds the file at `sample` under `name_inside` (its own name when empty),
// encrypted with traditional PKWARE encryption (ZipCrypto, which every unzip opens) when a password is
// given. The archive is written beside the target first and replaces it in one step. Raises
// std::runtime_error with a German text when the sample cannot be read or the archive not written.
void write_sample_archive(const std::filesystem::path& sample, const std::filesystem::path& target,
                          const std::optional<std::string>& password, const std::string& name_inside = {});

}  // namespace mcd::core
