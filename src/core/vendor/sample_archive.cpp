#include "core/vendor/sample_archive.h"

#include <memory>
#include <stdexcept>
#include <system_error>

#include <zip.h>

#include "core/support/text.h"

namespace mcd::core {

namespace fs = std::filesystem;

namespace {

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

std::runtime_error archive_error(const fs::path& target, const std::string& detail) {
    return std::runtime_error("Das Probenarchiv " + support::path_to_utf8(target) +
                              " ließ sich nicht schreiben: " + detail);
}

std::string zip_message(zip_t* archive) {
    return zip_strerror(archive);
}

zip_source_t* file_source(zip_t* archive, const fs::path& sample) {
#ifdef _WIN32
    return zip_source_win32w(archive, sample.c_str(), 0, -1);
#else
    return zip_source_file(archive, sample.c_str(), 0, -1);
#endif
}

}  // namespace

void write_sample_archive(const fs::path& sample, const fs::path& target,
                          const std::optional<std::string>& password, const std::string& name_inside) {
    std::error_code ec;
    if (!fs::is_regular_file(sample, ec)) {
        throw std::runtime_error("Die Datei " + support::path_to_utf8(sample) +
                                 " ist nicht lesbar; das Probenarchiv fehlt.");
    }
    const std::string name = name_inside.empty() ? support::path_to_utf8(sample.filename()) : name_inside;
    fs::path temp = target;
    temp += ".tmp";
    fs::remove(temp, ec);
    int code = 0;
    Archive archive(zip_open(support::path_to_utf8(temp).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const std::string detail = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw archive_error(target, detail);
    }
    zip_source_t* source = file_source(archive.get(), sample);
    if (source == nullptr) {
        throw archive_error(target, zip_message(archive.get()));
    }
    const zip_int64_t index =
        zip_file_add(archive.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(source);
        throw archive_error(target, zip_message(archive.get()));
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    if (password &&
        zip_file_set_encryption(archive.get(), entry, ZIP_EM_TRAD_PKWARE, password->c_str()) != 0) {
        throw archive_error(target, zip_message(archive.get()));
    }
    // Executables hardly shrink; deflate still keeps the archive no larger than stored plus a few bytes.
    zip_set_file_compression(archive.get(), entry, ZIP_CM_DEFLATE, 0);
    if (zip_close(archive.get()) != 0) {
        const std::string detail = zip_message(archive.get());
        fs::remove(temp, ec);
        throw archive_error(target, detail);
    }
    archive.release();  // zip_close freed it
    fs::rename(temp, target);
}

}  // namespace mcd::core
