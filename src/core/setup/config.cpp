#include "core/setup/config.h"

#include <algorithm>

#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "core/support/text.h"
#include "platform/credentials.h"
#include "platform/environment.h"
#include "platform/registry.h"

namespace mcd::core {

namespace fs = std::filesystem;
using support::trim;

std::string user_agent() {
    return std::string(APP_NAME) + "/" + std::string(APP_VERSION);
}

std::string author_email() {
    return MCD_AUTHOR_EMAIL_DEFAULT;
}
std::string website_url() {
    return MCD_WEBSITE_URL_DEFAULT;
}

std::string vt_api_base() {
    std::string base = dev_override("MCD_VT_API_BASE").value_or(MCD_VT_API_BASE_DEFAULT);
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base;
}

std::string vt_report_base() {
    return MCD_VT_REPORT_BASE_DEFAULT;
}
std::string vt_contributors_url() {
    return MCD_VT_CONTRIBUTORS_URL_DEFAULT;
}

bool is_packaged_build() {
#ifdef MCD_PACKAGED_BUILD
    return true;
#else
    return false;
#endif
}

std::optional<std::string> dev_override(std::string_view name) {
    if (is_packaged_build()) {
        return std::nullopt;
    }
    auto value = platform::get_environment(std::string(name));
    if (!value) {
        return std::nullopt;
    }
    std::string trimmed = trim(*value);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return trimmed;
}

std::optional<fs::path> dev_ca_bundle() {
    auto value = dev_override("MCD_CA_BUNDLE");
    if (!value) {
        return std::nullopt;
    }
    return support::utf8_to_path(*value);
}

std::optional<double> dev_min_interval() {
    auto value = dev_override("MCD_DEV_MIN_INTERVAL");
    if (!value) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double seconds = std::strtod(value->c_str(), &end);
    if (end == value->c_str() || *end != '\0' || !(seconds >= 0)) {
        return std::nullopt;
    }
    return seconds;
}

namespace {

fs::path expand_tilde(const std::string& text) {
    if (!text.empty() && text.front() == '~' && (text.size() == 1 || text[1] == '/' || text[1] == '\\')) {
        const std::string rest = text.size() > 2 ? text.substr(2) : std::string{};
        return rest.empty() ? platform::home_directory()
                            : platform::home_directory() / support::utf8_to_path(rest);
    }
    return support::utf8_to_path(text);
}

fs::path resolved(const fs::path& path) {
    std::error_code ec;
    auto canonical = fs::weakly_canonical(path, ec);
    return ec ? path : canonical;
}

fs::path ensure_folder(const fs::path& folder) {
    fs::create_directories(folder);
    return folder;
}

}  // namespace

fs::path project_root() {
    if (is_packaged_build()) {
        const fs::path exe = platform::executable_path();
        return exe.empty() ? fs::path{} : resolved(exe.parent_path());
    }
    return resolved(fs::path(MCD_SOURCE_ROOT));
}

fs::path packaged_resource_root(const fs::path& program_folder) {
#ifndef _WIN32
    // Installed as a desktop package, the program sits in <prefix>/bin and its resources in
    // <prefix>/share/merlicon-desk; run from its build folder it keeps them beside itself.
    if (program_folder.filename() == "bin") {
        const fs::path shared = program_folder.parent_path() / "share" / "merlicon-desk";
        std::error_code ec;
        if (fs::is_directory(shared / "assets", ec)) {
            return shared;
        }
    }
#endif
    return program_folder;
}

fs::path resource_path(std::string_view name) {
    const fs::path root = is_packaged_build() ? packaged_resource_root(project_root()) : project_root();
    return root / "assets" / fs::path(std::string(name));
}

fs::path data_dir() {
    if (auto custom = dev_override("MCD_DATA_DIR")) {
        return ensure_folder(expand_tilde(*custom));
    }
    if (is_packaged_build()) {
#ifdef _WIN32
        auto local = platform::get_environment("LOCALAPPDATA");
        if (!local || trim(*local).empty()) {
            throw std::runtime_error("LOCALAPPDATA ist nicht gesetzt.");
        }
        return ensure_folder(support::utf8_to_path(*local) / std::string(VENDOR_FOLDER) /
                             std::string(APP_ID));
#else
        // Off Windows the user's data folder follows the XDG base directory rules.
        fs::path base;
        if (auto xdg = platform::get_environment("XDG_DATA_HOME");
            xdg && !trim(*xdg).empty() && xdg->front() == '/') {
            base = *xdg;
        } else {
            const fs::path home = platform::home_directory();
            if (home.empty()) {
                throw std::runtime_error("Weder XDG_DATA_HOME noch HOME ist gesetzt.");
            }
            base = home / ".local" / "share";
        }
        return ensure_folder(base / std::string(VENDOR_FOLDER) / std::string(APP_ID));
#endif
    }
    return ensure_folder(project_root() / ".data");
}

fs::path logs_dir() {
    return ensure_folder(data_dir() / "logs");
}
fs::path cases_dir() {
    return ensure_folder(data_dir() / "cases");
}
fs::path prepared_reports_dir() {
    return ensure_folder(data_dir() / "prepared-reports");
}

std::optional<std::string> _registry_api_key(const std::string& name, const std::string& path) {
    if (!platform::registry_available()) {
        return std::nullopt;
    }
    try {
        auto value = platform::read_registry_string(platform::RegistryHive::current_user, path, name);
        if (!value) {
            return std::nullopt;
        }
        return trim(*value);
    } catch (...) {
        return std::nullopt;
    }
}

ApiKeyLookup lookup_api_key() {
    ApiKeyLookup lookup;
    for (const auto name_view : API_KEY_NAMES) {
        const std::string name(name_view);
        if (platform::registry_available()) {
            auto value = _registry_api_key(name);
            if (value && !value->empty()) {
                lookup.key = ApiKeyInfo{*value, "Benutzer:" + name};
                return lookup;
            }
        } else {
            auto value = platform::get_environment(name);
            if (value) {
                std::string trimmed = trim(*value);
                if (!trimmed.empty()) {
                    lookup.key = ApiKeyInfo{std::move(trimmed), "Prozess:" + name};
                    return lookup;
                }
            }
        }
    }
    platform::CredentialLookup stored = platform::read_api_key_credential();
    if (stored.state == platform::CredentialState::unavailable) {
        lookup.store_problem = std::move(stored.problem);
    } else if (stored.state == platform::CredentialState::found) {
        std::string trimmed = trim(stored.secret);
        if (!trimmed.empty()) {
            lookup.key = ApiKeyInfo{std::move(trimmed), platform::credential_source()};
        }
    }
    return lookup;
}

std::optional<ApiKeyInfo> find_api_key() {
    return lookup_api_key().key;
}

bool api_key_looks_valid(std::string_view value) {
    const std::string trimmed = trim(value);
    if (trimmed.size() != 64) {
        return false;
    }
    for (const char c : trimmed) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

std::string safe_file_name(std::string_view value) {
    const std::string trimmed = trim(value);
    std::string out;
    bool in_run = false;
    for (const char c : trimmed) {
        const auto u = static_cast<unsigned char>(c);
        const bool allowed = u < 0x80 && (std::isalnum(u) || c == '.' || c == '_' || c == '-');
        if (allowed) {
            out += c;
            in_run = false;
        } else if (!in_run) {
            out += '-';
            in_run = true;
        }
    }
    const auto first = out.find_first_not_of(".-");
    if (first == std::string::npos) {
        return "eintrag";
    }
    // Names come from answers and saved files; a file name stays far below the 255 bytes a folder takes,
    // with room for the suffix the caller adds.
    constexpr std::size_t MAX_NAME = 100;
    out = out.substr(first, std::min(MAX_NAME, out.find_last_not_of(".-") - first + 1));
    return out.substr(0, out.find_last_not_of(".-") + 1);
}

}  // namespace mcd::core
