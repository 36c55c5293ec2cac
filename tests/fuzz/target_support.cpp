#include "target_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace mcd::fuzz {

namespace fs = std::filesystem;

namespace {

fs::path make_scratch_dir() {
    std::error_code error;
    fs::path base = "/dev/shm";
    if (!fs::is_directory(base, error)) {
        base = fs::temp_directory_path();
    }
    fs::path dir = base / ("mcd-fuzz-" + std::to_string(::getpid()));
    fs::remove_all(dir, error);
    fs::create_directories(dir);
    return dir;
}

}  // namespace

const fs::path& scratch_dir() {
    static const fs::path dir = [] {
        fs::path made = make_scratch_dir();
        std::atexit([] {
            std::error_code error;
            fs::remove_all(scratch_dir(), error);
        });
        return made;
    }();
    return dir;
}

void check(bool condition, const char* file, int line) {
    if (!condition) {
        std::fprintf(stderr, "Eigenschaft verletzt: %s:%d\n", file, line);
        std::abort();
    }
}

void write_bytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::uint8_t InputReader::byte() {
    if (rest_.empty()) {
        return 0;
    }
    const auto value = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return value;
}

std::string_view InputReader::piece(char separator) {
    const std::size_t end = rest_.find(separator);
    if (end == std::string_view::npos) {
        return rest();
    }
    const std::string_view found = rest_.substr(0, end);
    rest_.remove_prefix(end + 1);
    return found;
}

std::string_view InputReader::rest() {
    const std::string_view all = rest_;
    rest_ = {};
    return all;
}

}  // namespace mcd::fuzz
