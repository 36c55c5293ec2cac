#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mcd::core {

inline constexpr std::string_view APP_NAME = "Merlicon-Desk";
inline constexpr std::string_view APP_ID = "MerliconDesk";
// Set by the build from the project's version.
inline constexpr std::string_view APP_VERSION = MCD_APP_VERSION;
inline constexpr std::string_view VENDOR_FOLDER = "TidewrightSoftware";
inline constexpr std::array<std::string_view, 3> API_KEY_NAMES = {"VT_API_KEY", "VIRUSTOTAL_API_KEY",
                                                                  "VIRUS_TOTAL_API_KEY"};

// "Merlicon-Desk/<version>", the User-Agent of every request the program sends.
std::string user_agent();

// Addresses fixed when the program is built.
std::string author_email();
std::string website_url();
// The service's API base; a development build honours MCD_VT_API_BASE.
std::string vt_api_base();
std::string vt_report_base();
std::string vt_contributors_url();

// True for the build that users receive: it uses the real data folder and ignores every MCD_* override.
bool is_packaged_build();

// The trimmed, non-empty value of a development override variable, or nothing (always nothing in the
// packaged build).
std::optional<std::string> dev_override(std::string_view name);

// PEM file of certificates to trust in addition to the system's (MCD_CA_BUNDLE, development builds).
std::optional<std::filesystem::path> dev_ca_bundle();

// Seconds between requests replacing both front ends' minimum (MCD_DEV_MIN_INTERVAL, development builds).
std::optional<double> dev_min_interval();

// The folder holding the sources (development) or the program (packaged), links resolved.
std::filesystem::path project_root();
std::filesystem::path resource_path(std::string_view name);
// The packaged build's resource folder (the one holding "assets") for a program in `program_folder`.
std::filesystem::path packaged_resource_root(const std::filesystem::path& program_folder);

// The data folder and its standard subfolders; each call creates the folder with all parents.
std::filesystem::path data_dir();
std::filesystem::path logs_dir();
std::filesystem::path cases_dir();
std::filesystem::path prepared_reports_dir();

struct ApiKeyInfo {
    std::string value;   // trimmed; never shown, logged or written
    std::string source;  // "Benutzer:NAME", "Prozess:NAME" or the secret store's source
};

// The outcome of the key lookup: the key, and why the secret store could not be asked when it could not.
struct ApiKeyLookup {
    std::optional<ApiKeyInfo> key;
    std::string store_problem;  // German; empty when the store answered or was not needed
};

// The environment variables first (on Windows those of the user account in the registry, elsewhere the
// process's), then the system's secret store. A store that cannot be reached is no error: the key is
// then not found, and `store_problem` says why.
ApiKeyLookup lookup_api_key();
std::optional<ApiKeyInfo> find_api_key();
bool api_key_looks_valid(std::string_view value);
std::string safe_file_name(std::string_view value);

// The trimmed text of a registry value below HKEY_CURRENT_USER, or nothing (always nothing off Windows).
std::optional<std::string> _registry_api_key(const std::string& name,
                                             const std::string& path = "Environment");

}  // namespace mcd::core
