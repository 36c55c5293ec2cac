#include "core/service/cache_file_pieces.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <chrono>
#include <system_error>

namespace mcd::core::cache_pieces {

namespace fs = std::filesystem;

std::optional<FileStamp> stamp_of(const fs::path& path) {
#ifdef _WIN32
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) {
        return std::nullopt;
    }
    const auto modified = fs::last_write_time(path, ec);
    if (ec) {
        return std::nullopt;
    }
    FileStamp stamp;
    stamp.size = static_cast<std::intmax_t>(size);
    stamp.modified_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
    return stamp;
#else
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    FileStamp stamp;
    stamp.device = static_cast<std::uintmax_t>(info.st_dev);
    stamp.inode = static_cast<std::uintmax_t>(info.st_ino);
    stamp.size = static_cast<std::intmax_t>(info.st_size);
    stamp.modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changed_ns = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return stamp;
#endif
}

std::optional<std::string> PieceReader::read(Where where, std::uint64_t offset, std::uint64_t length) {
    std::ifstream& in = where == Where::snapshot ? snapshot_in_ : journal_in_;
    if (!in.is_open()) {
        in.open(where == Where::snapshot ? snapshot_ : journal_, std::ios::binary);
    }
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    std::string text(static_cast<std::size_t>(length), '\0');
    in.read(text.data(), static_cast<std::streamsize>(length));
    if (!in || static_cast<std::uint64_t>(in.gcount()) != length) {
        return std::nullopt;
    }
    return text;
}

}  // namespace mcd::core::cache_pieces
