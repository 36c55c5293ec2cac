#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace mcd::gui {

inline constexpr const char* SCOPE_ALL_PROGRAMS = "alle Programme";
inline constexpr const char* SCOPE_APPLICATIONS = "Anwendungsprogramme";

// `{data folder}/windows-runs`: one state folder per scope of the Windows-application runs.
std::filesystem::path windows_runs_dir();
// The scope whose state folder `folder` is or lies in; "" for the base folder itself, absent for others.
std::optional<std::string> windows_scope_of(const std::filesystem::path& folder);

}  // namespace mcd::gui
