#include "core/support/json_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

#include "core/support/storage_error.h"

namespace mcd::support {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr int REPLACE_ATTEMPTS = 6;  // pauses of 50, 100, 200, 400 and 800 ms: about 1.5 s in all
#endif

std::string dump_scalar(const Json& value) {
    return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

void dump_one_line(const Json& value, std::string& out) {
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (!first) {
                out += ", ";
            }
            first = false;
            out += dump_scalar(Json(key));
            out += ": ";
            dump_one_line(member, out);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first) {
                out += ", ";
            }
            first = false;
            dump_one_line(element, out);
        }
        out += ']';
    } else {
        out += dump_scalar(value);
    }
}

#ifdef _WIN32
// Another process that holds the target open without delete sharing (a virus scanner, the indexer, a
// second look at a run) makes the replace fail for a moment; a few short retries outlast it. Returns
// false with the last error in GetLastError().
bool replace_held_file(const fs::path& temp, const fs::path& target) {
    DWORD pause_ms = 50;
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        const DWORD code = GetLastError();
        const bool held =
            code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED || code == ERROR_LOCK_VIOLATION;
        if (!held || attempt == REPLACE_ATTEMPTS) {
            SetLastError(code);
            return false;
        }
        Sleep(pause_ms);
        pause_ms *= 2;
    }
}

std::error_code win_error(DWORD code) {
    return std::error_code(static_cast<int>(code), std::system_category());
}

// A new file at `temp` that is written piece by piece and flushed to the disk at the end, so that the
// bytes are there before the file takes the place of `target`. A failure removes the file and raises
// filesystem_error (a StorageError naming `target` for a full disk or missing rights); an object given up
// before finish() removes the file too.
class DurableFile {
  public:
    DurableFile(const fs::path& temp, const fs::path& target) : temp_(temp), target_(target) {
        file_ = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
        if (file_ == INVALID_HANDLE_VALUE) {
            throw_write_error("Datei kann nicht geschrieben werden", target_, win_error(GetLastError()),
                              temp_);
        }
    }
    ~DurableFile() {
        if (file_ != INVALID_HANDLE_VALUE) {
            CloseHandle(file_);
            DeleteFileW(temp_.c_str());
        }
    }
    DurableFile(const DurableFile&) = delete;
    DurableFile& operator=(const DurableFile&) = delete;

    void write(std::string_view content) {
        const char* data = content.data();
        std::size_t left = content.size();
        while (left > 0) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
            DWORD written = 0;
            if (!WriteFile(file_, data, chunk, &written, nullptr)) {
                fail("Datei kann nicht gespeichert werden", GetLastError());
            }
            data += written;
            left -= written;
        }
    }

    void finish() {
        if (!FlushFileBuffers(file_)) {
            fail("Datei kann nicht gespeichert werden", GetLastError());
        }
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }

  private:
    [[noreturn]] void fail(const char* what, DWORD code) {
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
        DeleteFileW(temp_.c_str());
        throw_write_error(what, target_, win_error(code), temp_);
    }

    fs::path temp_;
    fs::path target_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

// Puts `temp` in the place of `target` in one step; on failure `temp` is removed.
void replace_with(const fs::path& temp, const fs::path& target) {
    if (!replace_held_file(temp, target)) {
        const DWORD code = GetLastError();
        DeleteFileW(temp.c_str());
        // Access denied here means another process still holds the target, not missing rights.
        if (auto text = storage_failure_text(win_error(code), target); text && code != ERROR_ACCESS_DENIED) {
            throw StorageError(*text, target, win_error(code));
        }
        throw fs::filesystem_error("Datei kann nicht ersetzt werden", temp, target, win_error(code));
    }
}
#else
[[noreturn]] void throw_fs(const char* what, const fs::path& target, const fs::path& path, int err) {
    throw_write_error(what, target, std::error_code(err, std::generic_category()), path);
}

void sync_parent_folder(const fs::path& target) {
    const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// A new file at `temp` that is written piece by piece and flushed to the disk at the end, so that the
// bytes are there before the file takes the place of `target`. A failure removes the file and raises
// filesystem_error (a StorageError naming `target` for a full disk or missing rights); an object given up
// before finish() removes the file too.
class DurableFile {
  public:
    DurableFile(const fs::path& temp, const fs::path& target) : temp_(temp), target_(target) {
        fd_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            throw_fs("Datei kann nicht geschrieben werden", target_, temp_, errno);
        }
    }
    ~DurableFile() {
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(temp_.c_str());
        }
    }
    DurableFile(const DurableFile&) = delete;
    DurableFile& operator=(const DurableFile&) = delete;

    void write(std::string_view content) {
        const char* data = content.data();
        std::size_t left = content.size();
        while (left > 0) {
            const ssize_t written = ::write(fd_, data, left);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                fail("Datei kann nicht geschrieben werden", errno);
            }
            data += written;
            left -= static_cast<std::size_t>(written);
        }
    }

    void finish() {
        // The descriptor is closed whatever fsync says; the first failure is the one reported.
        int flush_error = ::fsync(fd_) != 0 ? errno : 0;
        if (::close(fd_) != 0 && flush_error == 0) {
            flush_error = errno;
        }
        fd_ = -1;
        if (flush_error != 0) {
            ::unlink(temp_.c_str());
            throw_fs("Datei kann nicht gespeichert werden", target_, temp_, flush_error);
        }
    }

  private:
    [[noreturn]] void fail(const char* what, int err) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(temp_.c_str());
        throw_fs(what, target_, temp_, err);
    }

    fs::path temp_;
    fs::path target_;
    int fd_ = -1;
};

// Puts `temp` in the place of `target` in one step and makes the folder's new entry durable; on failure
// `temp` is removed.
void replace_with(const fs::path& temp, const fs::path& target) {
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const std::error_code code(errno, std::generic_category());
        ::unlink(temp.c_str());
        if (auto text = storage_failure_text(code, target)) {
            throw StorageError(*text, target, code);
        }
        throw fs::filesystem_error("Datei kann nicht ersetzt werden", temp, target, code);
    }
    sync_parent_folder(target);
}
#endif

}  // namespace

std::string dump_json(const Json& value, JsonLayout layout) {
    if (layout == JsonLayout::one_line) {
        std::string out;
        dump_one_line(value, out);
        return out;
    }
    return value.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace);
}

namespace {

fs::path temp_beside(const fs::path& target, const fs::path& temp_path) {
    if (!temp_path.empty()) {
        return temp_path;
    }
    // Appended to the native form: wide on Windows, bytes elsewhere.
    fs::path temp = target;
    temp += ".tmp";
    return temp;
}

}  // namespace

void write_file_atomic(const fs::path& target, std::string_view content, const fs::path& temp_path) {
    const fs::path temp = temp_beside(target, temp_path);
    {
        DurableFile file(temp, target);
        file.write(content);
        file.finish();
    }
    replace_with(temp, target);
}

void write_file_atomic_streamed(const fs::path& target, const std::function<void(const TextSink&)>& produce,
                                const fs::path& temp_path) {
    const fs::path temp = temp_beside(target, temp_path);
    {
        DurableFile file(temp, target);
        // Pieces are gathered into blocks, so that a file of many small pieces costs few writes.
        constexpr std::size_t BLOCK = std::size_t{1} << 20;
        std::string block;
        block.reserve(BLOCK);
        produce([&](std::string_view piece) {
            if (block.size() + piece.size() > BLOCK) {
                file.write(block);
                block.clear();
                if (piece.size() >= BLOCK) {
                    file.write(piece);
                    return;
                }
            }
            block.append(piece);
        });
        file.write(block);
        file.finish();
    }
    replace_with(temp, target);
}

void write_json_file(const fs::path& target, const Json& value, const JsonWriteOptions& options) {
    std::string text = dump_json(value, options.layout);
    if (options.final_newline) {
        text += '\n';
    }
    write_file_atomic(target, text, options.temp_path);
}

std::optional<std::string> read_text_file(const fs::path& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return std::move(buffer).str();
}

std::optional<Json> parse_json(std::string_view text) {
    // nlohmann's parser takes a NUL byte for the end of the text, so a value followed by NUL bytes and
    // anything else (a file a crash left padded with zeros, say) would pass for valid. A raw NUL byte is
    // allowed nowhere in JSON.
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

std::optional<Json> read_json_file(const fs::path& path) {
    auto text = read_text_file(path);
    if (!text) {
        return std::nullopt;
    }
    return parse_json(*text);
}

}  // namespace mcd::support
