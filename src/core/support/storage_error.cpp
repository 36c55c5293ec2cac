#include "core/support/storage_error.h"

#include <cerrno>

#include "core/support/text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace mcd::support {

namespace fs = std::filesystem;

namespace {

enum class Cause { none, space, rights, write_protected };

Cause cause_of(const std::error_code& code) {
    if (!code) {
        return Cause::none;
    }
#ifdef _WIN32
    if (code.category() == std::system_category()) {
        switch (code.value()) {
            case ERROR_DISK_FULL:
            case ERROR_HANDLE_DISK_FULL:
                return Cause::space;
            case ERROR_ACCESS_DENIED:
                return Cause::rights;
            case ERROR_WRITE_PROTECT:
                return Cause::write_protected;
            default:
                return Cause::none;
        }
    }
#endif
    if (code.category() != std::generic_category() && code.category() != std::system_category()) {
        return Cause::none;
    }
    switch (code.value()) {
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return Cause::space;
        case EACCES:
        case EPERM:
            return Cause::rights;
        case EROFS:
            return Cause::write_protected;
        default:
            return Cause::none;
    }
}

}  // namespace

StorageError::StorageError(const std::string& text, const fs::path& file, std::error_code code)
    : fs::filesystem_error(text, file, code), text_(std::make_shared<const std::string>(text)) {}

std::optional<std::string> storage_failure_text(const std::error_code& code, const fs::path& file) {
    const std::string name = path_to_utf8(file);
    switch (cause_of(code)) {
        case Cause::space:
            return "Kein Speicherplatz mehr auf dem Datenträger: " + name;
        case Cause::rights:
            return "Keine Berechtigung, die Datei zu schreiben: " + name;
        case Cause::write_protected:
            return "Der Datenträger ist schreibgeschützt: " + name;
        case Cause::none:
            break;
    }
    return std::nullopt;
}

void throw_write_error(const char* what, const fs::path& file, std::error_code code, const fs::path& path) {
    if (auto text = storage_failure_text(code, file)) {
        throw StorageError(*text, file, code);
    }
    throw fs::filesystem_error(what, path.empty() ? file : path, code);
}

}  // namespace mcd::support
