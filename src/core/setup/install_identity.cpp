#include "core/setup/install_identity.h"

#include <cctype>

#include "core/setup/config.h"
#include "core/support/damaged_file.h"
#include "core/support/json_file.h"
#include "core/support/text.h"
#include "platform/registry.h"

namespace mcd::core {

namespace fs = std::filesystem;

std::optional<std::string> WindowsRegistryAccess::read() {
    if (!platform::registry_available()) {
        return std::nullopt;
    }
    try {
        auto value = platform::read_registry_string(platform::RegistryHive::current_user, REGISTRY_PATH,
                                                    REGISTRY_VALUE);
        if (!value) {
            return std::nullopt;
        }
        return support::trim(*value);
    } catch (...) {
        return std::nullopt;
    }
}

void WindowsRegistryAccess::write(const std::string& value) {
    if (!platform::registry_available()) {
        return;
    }
    platform::write_registry_string(platform::RegistryHive::current_user, REGISTRY_PATH, REGISTRY_VALUE,
                                    value);
}

InstallationIdentity::InstallationIdentity(fs::path file_path, std::shared_ptr<RegistryAccess> registry)
    : file_path_(file_path.empty() ? data_dir() / "installation-id.txt" : std::move(file_path)),
      registry_(registry ? std::move(registry) : std::make_shared<WindowsRegistryAccess>()) {}

std::optional<std::string> InstallationIdentity::_valid_uuid(const std::optional<std::string>& value) {
    if (!value) {
        return std::nullopt;
    }
    std::string text = support::trim(*value);
    if (text.empty()) {
        return std::nullopt;
    }
    if (support::starts_with_ascii_ci(text, "urn:uuid:")) {
        text = text.substr(9);
    }
    if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
        text = text.substr(1, text.size() - 2);
    }
    std::string hex;
    if (text.size() == 36) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
            if (dash_place != (text[i] == '-')) {
                return std::nullopt;
            }
            if (!dash_place) {
                hex += text[i];
            }
        }
    } else if (text.size() == 32) {
        hex = text;
    } else {
        return std::nullopt;
    }
    for (char& c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const bool version4 = hex[12] == '4';
    const bool rfc_variant = hex[16] == '8' || hex[16] == '9' || hex[16] == 'a' || hex[16] == 'b';
    if (!version4 || !rfc_variant) {
        return std::nullopt;
    }
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) +
           "-" + hex.substr(20, 12);
}

std::optional<std::string> InstallationIdentity::_read_file() const {
    auto text = support::read_text_file(file_path_);
    if (!text) {
        return std::nullopt;
    }
    for (const char c : *text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return std::nullopt;
        }
    }
    return _valid_uuid(*text);
}

void InstallationIdentity::_write_file(const std::string& value) const {
    if (file_path_.has_parent_path()) {
        fs::create_directories(file_path_.parent_path());
    }
    fs::path temp = file_path_;
    temp.replace_extension(".tmp");
    support::write_file_atomic(file_path_, value + "\n", temp);
}

std::string InstallationIdentity::get_or_create() {
    const auto from_registry = _valid_uuid(registry_->read());
    const auto from_file = _read_file();
    std::string chosen;
    if (from_registry) {
        chosen = *from_registry;
    } else if (from_file) {
        chosen = *from_file;
        registry_->write(chosen);
    } else {
        chosen = new_uuid4();
        registry_->write(chosen);
    }
    if (from_file != chosen) {
        if (!from_file) {
            support::keep_damaged_file(file_path_);
        }
        _write_file(chosen);
    }
    return chosen;
}

}  // namespace mcd::core
