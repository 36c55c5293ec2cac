#pragma once

// Shared pieces of the fuzz targets: a private scratch folder per process and a reader of the input bytes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace mcd::fuzz {

// A folder of this process below the system's temporary folder, made on first use and removed at exit.
// Prefers /dev/shm, so that the saved-file targets do not wear a disk.
const std::filesystem::path& scratch_dir();

// Ends the run with the failed property's place when `condition` does not hold (libFuzzer then keeps the
// input as a crash).
// (std::source_location needs clang 15 with libstdc++; the builtins behind it work in clang 14.)
void check(bool condition, const char* file = __builtin_FILE(), int line = __builtin_LINE());

// Writes the bytes to `path`, replacing what was there.
void write_bytes(const std::filesystem::path& path, std::string_view bytes);

// Takes the input apart: single bytes and length-prefixed pieces first, the rest as one piece.
class InputReader {
  public:
    InputReader(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}

    bool empty() const { return rest_.empty(); }
    std::uint8_t byte();
    // A piece up to the next occurrence of `separator` (dropped), or the rest when there is none.
    std::string_view piece(char separator = '\0');
    std::string_view rest();

  private:
    std::string_view rest_;
};

}  // namespace mcd::fuzz
