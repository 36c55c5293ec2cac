#include "core/support/journal.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include <fmt/format.h>

#include "core/support/large_json.h"
#include "core/support/storage_error.h"

namespace mcd::support {

namespace fs = std::filesystem;

namespace {

std::string first_line(const SnapshotStamp& stamp) {
    return fmt::format("{{\"journal\": 1, \"snapshot_size\": {}, \"snapshot_fingerprint\": \"{:016x}\"}}\n",
                       stamp.size, stamp.fingerprint);
}

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
    throw_write_error(what, path, std::error_code(error, std::generic_category()));
}

// An open file descriptor that closes itself on every path.
class Descriptor {
  public:
    explicit Descriptor(const fs::path& path) {
#ifdef _WIN32
        _wsopen_s(&fd_, path.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY, _SH_DENYNO, _S_IREAD | _S_IWRITE);
#else
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
#endif
        if (fd_ < 0) {
            fail("Journal kann nicht geöffnet werden", path, errno);
        }
    }
    ~Descriptor() {
#ifdef _WIN32
        _close(fd_);
#else
        ::close(fd_);
#endif
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    // Cuts the file to `length` and writes `text` there, then flushes it to disk.
    void write_at(std::uint64_t length, std::string_view text, const fs::path& path) {
#ifdef _WIN32
        if (_chsize_s(fd_, static_cast<long long>(length)) != 0 ||
            _lseeki64(fd_, static_cast<long long>(length), SEEK_SET) < 0) {
            fail("Journal kann nicht gekürzt werden", path, errno);
        }
        std::size_t done = 0;
        while (done < text.size()) {
            const int written = _write(fd_, text.data() + done, static_cast<unsigned>(text.size() - done));
            if (written <= 0) {
                take_back(length, path, written < 0 ? errno : ENOSPC);
            }
            done += static_cast<std::size_t>(written);
        }
        if (_commit(fd_) != 0) {
            take_back(length, path, errno);
        }
#else
        if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
            fail("Journal kann nicht gekürzt werden", path, errno);
        }
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t written =
                ::pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(length + done));
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                take_back(length, path, written < 0 ? errno : ENOSPC);
            }
            done += static_cast<std::size_t>(written);
        }
        if (::fsync(fd_) != 0) {
            take_back(length, path, errno);
        }
#endif
    }

  private:
    // A line that could not be written whole is cut off again, so the journal is what it was before.
    [[noreturn]] void take_back(std::uint64_t length, const fs::path& path, int error) {
        // The error that stopped the write is the one reported, whether or not the cut succeeds.
#ifdef _WIN32
        if (_chsize_s(fd_, static_cast<long long>(length)) != 0) {
        }
#else
        if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
        }
#endif
        fail("Journal kann nicht geschrieben werden", path, error);
    }

    int fd_ = -1;
};

// A new file's name reaches the disk with its folder.
void sync_folder(const fs::path& folder) {
#ifndef _WIN32
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    (void)folder;
#endif
}

}  // namespace

fs::path journal_path(const fs::path& snapshot) {
    fs::path path = snapshot;
    path += ".journal";
    return path;
}

namespace {
constexpr std::size_t STAMP_SPAN = 64 * 1024;

SnapshotStamp stamp_from(std::uint64_t size, std::string_view head, std::string_view tail) {
    std::string joined;
    joined.reserve(head.size() + tail.size());
    joined.append(head);
    joined.append(tail);
    return {size, text_fingerprint(joined)};
}
}  // namespace

SnapshotStamp stamp_of_snapshot(std::string_view snapshot_text) {
    const std::size_t size = snapshot_text.size();
    const std::string_view head = snapshot_text.substr(0, std::min(size, STAMP_SPAN));
    const std::string_view tail = size > STAMP_SPAN
                                      ? snapshot_text.substr(std::max(STAMP_SPAN, size - STAMP_SPAN))
                                      : std::string_view();
    return stamp_from(size, head, tail);
}

std::optional<SnapshotStamp> stamp_of_snapshot_file(const fs::path& snapshot) {
    std::ifstream in(snapshot, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end < 0) {
        return std::nullopt;
    }
    const auto size = static_cast<std::uint64_t>(end);
    const auto read_span = [&](std::uint64_t from, std::uint64_t length) {
        std::string bytes(static_cast<std::size_t>(length), '\0');
        in.seekg(static_cast<std::streamoff>(from));
        in.read(bytes.data(), static_cast<std::streamsize>(length));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        return bytes;
    };
    const std::string head = read_span(0, std::min<std::uint64_t>(size, STAMP_SPAN));
    const std::uint64_t tail_from =
        std::max<std::uint64_t>(STAMP_SPAN, size > STAMP_SPAN ? size - STAMP_SPAN : 0);
    const std::string tail = size > STAMP_SPAN ? read_span(tail_from, size - tail_from) : std::string();
    if (head.size() != std::min<std::uint64_t>(size, STAMP_SPAN)) {
        return std::nullopt;
    }
    return stamp_from(size, head, tail);
}

JournalReplay replay_journal(const fs::path& snapshot, const SnapshotStamp& stamp,
                             const std::function<bool(std::string_view line)>& apply, std::uint64_t from) {
    return replay_journal_at(
        snapshot, stamp, [&](std::string_view line, std::uint64_t) { return apply(line); }, from);
}

JournalReplay replay_journal_at(const fs::path& snapshot, const SnapshotStamp& stamp,
                                const std::function<bool(std::string_view line, std::uint64_t offset)>& apply,
                                std::uint64_t from) {
    JournalReplay result;
    std::ifstream in(journal_path(snapshot), std::ios::binary);
    if (!in) {
        return result;
    }
    in.seekg(0, std::ios::end);
    const auto end = static_cast<std::uint64_t>(std::max<std::streamoff>(0, in.tellg()));
    result.file_bytes = end;
    if (from > end) {
        return result;  // not the file that was read before
    }
    in.seekg(static_cast<std::streamoff>(from));

    // Read block by block: a journal may be as large as its snapshot, and only whole lines are needed at
    // a time. `text` holds the bytes from offset `base` on.
    constexpr std::size_t BLOCK = std::size_t{4} << 20;
    std::string text;
    std::uint64_t base = from;
    std::uint64_t left = end - from;
    const auto read_more = [&] {
        if (left == 0) {
            return false;
        }
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, BLOCK));
        const std::size_t had = text.size();
        text.resize(had + want);
        in.read(text.data() + had, static_cast<std::streamsize>(want));
        const auto got = static_cast<std::size_t>(in.gcount());
        text.resize(had + got);
        left = got == want ? left - got : 0;
        return got > 0;
    };

    std::size_t at = 0;
    if (from == 0) {
        std::size_t line_end = std::string::npos;
        while ((line_end = text.find('\n')) == std::string::npos && read_more()) {
        }
        if (line_end == std::string::npos || text.substr(0, line_end + 1) != first_line(stamp)) {
            return result;  // another snapshot's journal, or none yet
        }
        at = line_end + 1;
    }
    result.present = true;
    result.valid_bytes = base + at;
    for (;;) {
        const std::size_t line_end = text.find('\n', at);
        if (line_end == std::string::npos) {
            // Keep the unfinished line and read on; without more bytes it is torn (its write did not end).
            text.erase(0, at);
            base += at;
            at = 0;
            if (!read_more()) {
                break;
            }
            continue;
        }
        if (!apply(std::string_view(text).substr(at, line_end - at), base + at)) {
            break;
        }
        ++result.lines;
        at = line_end + 1;
        result.valid_bytes = base + at;
    }
    return result;
}

JournalWriter::JournalWriter(fs::path snapshot, const SnapshotStamp& stamp, std::uint64_t valid_bytes)
    : path_(journal_path(snapshot)), stamp_(stamp), bytes_(valid_bytes) {}

void JournalWriter::append(std::string_view line) {
    std::string text;
    const bool fresh = bytes_ == 0;
    if (fresh) {
        text = first_line(stamp_);
    }
    text.append(line);
    text += '\n';
    {
        Descriptor file(path_);
        file.write_at(bytes_, text, path_);
    }
    if (fresh) {
        sync_folder(path_.parent_path());
    }
    bytes_ += text.size();
}

void remove_journal(const fs::path& snapshot) {
    std::error_code ec;
    fs::remove(journal_path(snapshot), ec);
    if (ec) {
        throw fs::filesystem_error("Journal kann nicht entfernt werden", journal_path(snapshot), ec);
    }
}

}  // namespace mcd::support
