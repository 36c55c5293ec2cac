#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace mcd::support {

// A write of one of the program's own files failed because the disk is full, the rights are missing or
// the medium is write-protected. what() is one German sentence naming the cause and the file
// ("Kein Speicherplatz mehr auf dem Datenträger: …"); path1() is that file. The file was left as it was:
// whole files are replaced in one step, and a journal line that could not be written whole is taken back.
// It is a filesystem_error, so code that handles file errors keeps handling it.
class StorageError : public std::filesystem::filesystem_error {
  public:
    StorageError(const std::string& text, const std::filesystem::path& file, std::error_code code);
    const char* what() const noexcept override { return text_->c_str(); }

  private:
    std::shared_ptr<const std::string> text_;  // shared: copying stays noexcept
};

// The German sentence for a write of `file` that failed with `code`, when the cause is one of those above;
// nothing for other causes.
std::optional<std::string> storage_failure_text(const std::error_code& code,
                                                const std::filesystem::path& file);

// Raises the error for a failed write: StorageError naming `file` when storage_failure_text knows the
// cause, otherwise filesystem_error(what, path, code) (`path`: the file the call itself failed on, such
// as a temporary file beside `file`; empty: `file`).
[[noreturn]] void throw_write_error(const char* what, const std::filesystem::path& file, std::error_code code,
                                    const std::filesystem::path& path = {});

}  // namespace mcd::support
