#pragma once

#include <filesystem>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/service/models.h"
#include "core/service/progress.h"

namespace mcd::core {

// A file-system error whose text is a German sentence or the bare absolute path, not the library's
// English composite. Runners catch the whole std::filesystem::filesystem_error family and show what().
class FileSystemError : public std::filesystem::filesystem_error {
  public:
    FileSystemError(const std::string& text, const std::filesystem::path& path, std::error_code code);
    const char* what() const noexcept override { return text_.what(); }

  private:
    std::runtime_error text_;  // reference-counted text: copying stays noexcept
};

// The path as the program shows it in errors: absolute, "." and ".." folded, links kept.
std::filesystem::path absolute_file_path(const std::filesystem::path& file_path);

// The error for a path that is not an existing regular file; its text is the absolute path.
FileSystemError file_not_found_error(const std::filesystem::path& file_path);

// SHA-256 of the file's content as 64 lower-case hex digits, read in 1 MiB blocks. `progress` receives
// the percentage read after each block (nothing for an empty file); a stop request is honoured before
// each block is hashed with VirusTotalError "Vorgang wurde abgebrochen.". A path that is not a regular
// file raises file_not_found_error; read failures raise FileSystemError.
std::string sha256_file(const std::filesystem::path& file_path, std::stop_token cancel = {},
                        const PercentCallback& progress = {});

// SHA-256 of the bytes as 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);

// Path, SHA-256, size and signature state of a local file. Hashing is cancellable; the signature check
// that follows is not.
LocalFileInfo inspect_local_file(const std::filesystem::path& file_path, std::stop_token cancel = {},
                                 const PercentCallback& progress = {});

}  // namespace mcd::core
