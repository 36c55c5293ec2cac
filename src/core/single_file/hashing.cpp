#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

#include "core/service/errors.h"
#include "core/single_file/hashing.h"
#include "core/single_file/windows_signature.h"
#include "core/support/text.h"

namespace mcd::core {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t BLOCK_SIZE = 1048576;
constexpr std::size_t MIN_BLOCK_SIZE = 65536;

struct EvpContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using EvpContext = std::unique_ptr<EVP_MD_CTX, EvpContextDeleter>;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

FileSystemError read_error(const fs::path& absolute, int error_number) {
    return FileSystemError("Datei kann nicht gelesen werden: " + support::path_to_utf8(absolute), absolute,
                           std::error_code(error_number, std::generic_category()));
}

FileHandle open_for_reading(const fs::path& absolute) {
#ifdef _WIN32
    FileHandle file(::_wfopen(absolute.c_str(), L"rb"));
#else
    FileHandle file(std::fopen(absolute.c_str(), "rbe"));
#endif
    if (!file) {
        throw read_error(absolute, errno);
    }
    // Blocks of 1 MiB go straight into our buffer; a stdio buffer would only add a copy.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    return file;
}

void require_regular_file(const fs::path& absolute) {
    std::error_code ec;
    if (!fs::is_regular_file(absolute, ec)) {
        throw file_not_found_error(absolute);
    }
}

}  // namespace

FileSystemError::FileSystemError(const std::string& text, const fs::path& path, std::error_code code)
    : fs::filesystem_error(text, path, code), text_(text) {}

fs::path absolute_file_path(const fs::path& file_path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(file_path, ec);
    if (ec) {
        absolute = file_path;
    }
    return absolute.lexically_normal();
}

FileSystemError file_not_found_error(const fs::path& file_path) {
    const fs::path absolute = absolute_file_path(file_path);
    return FileSystemError(support::path_to_utf8(absolute), absolute,
                           std::make_error_code(std::errc::no_such_file_or_directory));
}

namespace {

// Hashes a file already known to be a regular file of about `size` bytes. The buffer is left
// uninitialised and no larger than the file needs: most executables are far smaller than a block, and
// zeroing or faulting in a whole block per file costs more than hashing a small one.
std::string hash_regular_file(const fs::path& absolute, std::uintmax_t size, const std::stop_token& cancel,
                              const PercentCallback& progress) {
    const std::uintmax_t total = std::max<std::uintmax_t>(size, 1);
    FileHandle file = open_for_reading(absolute);
    EvpContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 konnte nicht initialisiert werden.");
    }

    // One byte more than the file has, so that a file of unchanged size is read in one call; never below
    // 64 KiB, so that a file that grows while it is read (or whose size was unknown) is not read in crumbs.
    const std::size_t block_size =
        static_cast<std::size_t>(std::clamp<std::uintmax_t>(size + 1, MIN_BLOCK_SIZE, BLOCK_SIZE));
    const auto block = std::make_unique_for_overwrite<unsigned char[]>(block_size);
    std::uintmax_t done = 0;
    for (;;) {
        const std::size_t got = std::fread(block.get(), 1, block_size, file.get());
        if (got == 0) {
            if (std::ferror(file.get())) {
                throw read_error(absolute, errno != 0 ? errno : EIO);
            }
            break;
        }
        if (cancel.stop_requested()) {
            throw VirusTotalCancelled("Vorgang wurde abgebrochen.");
        }
        if (EVP_DigestUpdate(context.get(), block.get(), got) != 1) {
            throw std::runtime_error("SHA-256 konnte nicht berechnet werden.");
        }
        done += got;
        if (progress) {
            progress(static_cast<int>(std::min<std::uintmax_t>(100, done * 100 / total)));
        }
    }

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &digest_length) != 1) {
        throw std::runtime_error("SHA-256 konnte nicht berechnet werden.");
    }
    return support::to_hex(std::string_view(reinterpret_cast<const char*>(digest), digest_length));
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 ist nicht verfügbar.");
    }
    return support::to_hex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string sha256_file(const fs::path& file_path, std::stop_token cancel, const PercentCallback& progress) {
    const fs::path absolute = absolute_file_path(file_path);
    require_regular_file(absolute);
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(absolute, ec);
    return hash_regular_file(absolute, ec ? 0 : size, cancel, progress);
}

LocalFileInfo inspect_local_file(const fs::path& file_path, std::stop_token cancel,
                                 const PercentCallback& progress) {
    const fs::path absolute = absolute_file_path(file_path);
    require_regular_file(absolute);
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(absolute, ec);
    if (ec) {
        throw file_not_found_error(absolute);
    }

    LocalFileInfo info;
    info.path = absolute;
    info.sha256 = hash_regular_file(absolute, size, cancel, progress);
    auto [status, signer] = verify_authenticode(absolute);
    info.signature_status = std::move(status);
    info.signer = std::move(signer);
    info.size = size;
    return info;
}

}  // namespace mcd::core
