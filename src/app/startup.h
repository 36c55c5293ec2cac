#pragma once

#include <filesystem>

namespace mcd::app {

// Changes into the program's own folder (the source tree in a development build) and returns it.
std::filesystem::path _ensure_project_workdir();

// Opens app.log and crash.log in the logs folder, or in .data/logs below the current folder when that
// fails; returns false when neither can be opened (the program then runs without log files).
bool _configure_logging();

// Logs exceptions that nobody catches (main thread or any other) at CRITICAL with their call stack.
void _install_crash_hooks();

}  // namespace mcd::app
