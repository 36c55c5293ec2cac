#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/models.h"
#include "core/progress.h"

namespace mcd::core {

class CaseStore;
class VirusTotalClient;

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

// Takes one local file through the whole cycle: hash, fetch the existing report, request a reanalysis
// (or upload an unknown file when the user confirmed it), wait for the analysis, fetch the refreshed
// report and append the run to the file's case file. Keeps no state between runs.
class AutomaticRunner {
  public:
    // `store` null: a case store on the default cases folder. `progress` empty: progress is dropped.
    explicit AutomaticRunner(VirusTotalClient& client, std::shared_ptr<CaseStore> store = nullptr,
                             ProgressCallback progress = {});

    // Every error reaches the caller unchanged and leaves the case file untouched; only "completed" and
    // "needs_upload" are recorded. The stop request is seen per hashing block, once after the first
    // report fetch and before each analysis poll.
    AutomaticRunResult run(const std::filesystem::path& file_path, bool allow_upload = false,
                           std::stop_token cancel = {}, double wait_timeout_seconds = 900);

    CaseStore& store() { return *store_; }

  private:
    VirusTotalClient& client_;
    std::shared_ptr<CaseStore> store_;
    ProgressCallback progress_;
};

}  // namespace mcd::core
