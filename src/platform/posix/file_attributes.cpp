#include "platform/file_attributes.h"

namespace mcd::platform {

bool is_reparse_point(const std::filesystem::path&) {
    return false;
}

}  // namespace mcd::platform
