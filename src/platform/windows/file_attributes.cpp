#include "platform/file_attributes.h"

#include "platform/windows/win32_support.h"

namespace mcd::platform {

bool is_reparse_point(const std::filesystem::path& path) {
    // GetFileAttributesW reports the entry itself, not the target of a link or junction.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace mcd::platform
