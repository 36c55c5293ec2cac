#include "state_files.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace mcd::standin {

void write_file_atomically(const std::filesystem::path& target, const std::string& content) {
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    const auto fail = [&](const char* what) {
        throw std::filesystem::filesystem_error(what, temporary,
                                                std::error_code(errno, std::generic_category()));
    };
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        fail("cannot create");
    }
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(fd);
            fail("cannot write");
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        fail("cannot flush");
    }
    std::filesystem::rename(temporary, target);
}

RequestLog::RequestLog(const std::filesystem::path& path) : out_(path, std::ios::binary | std::ios::trunc) {
    if (!out_) {
        throw std::filesystem::filesystem_error("cannot open the request log", path,
                                                std::make_error_code(std::errc::io_error));
    }
}

void RequestLog::append(const nlohmann::ordered_json& line) {
    // File names from uploads need not be UTF-8; replace broken sequences instead of failing.
    const std::string text =
        line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
    const std::lock_guard lock(mutex_);
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    out_.flush();
}

}  // namespace mcd::standin
