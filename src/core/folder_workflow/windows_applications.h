#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace mcd::core {

// Registry path of the list of installed programs (below both hives).
inline constexpr std::string_view _UNINSTALL_KEY = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The installed applications can be listed only where there is a Windows registry.
#ifdef _WIN32
inline constexpr bool WINDOWS_APPLICATIONS_AVAILABLE = true;
#else
inline constexpr bool WINDOWS_APPLICATIONS_AVAILABLE = false;
#endif

// Executables named by, or lying in the install folders of, the registered applications (both hives, all
// three registry views), sorted by the case-folded path text. Empty when not running on Windows. Throws
// VirusTotalError("Ordnersuche wurde abgebrochen.") when `cancel` is set during a folder walk.
std::vector<std::filesystem::path> installed_application_executables(std::stop_token cancel = {});

// The registered applications plus every executable below the existing program roots (ProgramFiles,
// ProgramFiles(x86), LOCALAPPDATA\Programs).
std::vector<std::filesystem::path> all_program_executables(std::stop_token cancel = {});

// The executable a DisplayIcon value names ('"C:\App\app.exe",0' gives C:\App\app.exe), or nothing when
// it is not an existing ".exe" file.
std::optional<std::filesystem::path> _display_icon_path(std::string_view value);

// Replaces every %NAME% whose variable is set by its value; other text stays as it is.
std::string expand_environment_references(std::string_view text);

// The registry as the discovery reads it; the platform's functions by default, a table in tests.
struct UninstallRegistry {
    std::function<std::optional<std::vector<std::string>>(platform::RegistryHive, const std::string& key,
                                                          platform::RegistryView)>
        list_subkeys;
    std::function<std::optional<std::string>(platform::RegistryHive, const std::string& key,
                                             const std::string& value, platform::RegistryView)>
        read_string;
};

// The registry walk behind installed_application_executables, on any registry source.
std::vector<std::filesystem::path> registered_executables(const UninstallRegistry& registry,
                                                          std::stop_token cancel = {});

}  // namespace mcd::core
