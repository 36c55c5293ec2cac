#include "core/single_file/windows_signature.h"

#include "platform/authenticode.h"

namespace mcd::core {

std::pair<std::string, std::string> verify_authenticode(const std::filesystem::path& file_path) {
    auto check = platform::verify_authenticode(file_path);
    return {std::move(check.status), std::move(check.signer)};
}

}  // namespace mcd::core
