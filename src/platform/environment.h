#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace mcd::platform {

// The process environment variable as UTF-8, or nothing when it is not set.
std::optional<std::string> get_environment(const std::string& name);

// Sets or (with nothing) removes a process environment variable; used by tests.
void set_environment(const std::string& name, const std::optional<std::string>& value);

// The running program's own executable, links resolved; empty when unknown.
std::filesystem::path executable_path();

// The user's home folder, or empty.
std::filesystem::path home_directory();

// The system's temporary folder.
std::filesystem::path temp_directory();

// A number that identifies the current user in file names (the uid off Windows, 0 on Windows).
unsigned long current_user_number();

}  // namespace mcd::platform
