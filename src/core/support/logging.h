#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

namespace mcd::support {

enum class LogLevel { debug, info, warning, error, critical };

// Opens `app.log` (INFO and above of every logger, "YYYY-MM-DD HH:MM:SS,mmm | LEVEL | logger | message")
// and `crash.log` (ERROR and above of the program logger, message only) in the folder, both appended.
// Calling it again replaces the earlier files. Throws when the folder cannot be written.
void configure_logging(const std::filesystem::path& logs_folder);

// Stops writing to the files (flushes first).
void shutdown_logging();

// The name of the program logger.
inline constexpr std::string_view PROGRAM_LOGGER = "Merlicon-Desk";

// Writes a record through the program logger (or another named logger, which reaches app.log only).
// Before configure_logging nothing is written anywhere.
void log(LogLevel level, std::string_view message, std::string_view logger = PROGRAM_LOGGER);

inline void log_info(std::string_view message) {
    log(LogLevel::info, message);
}
inline void log_warning(std::string_view message) {
    log(LogLevel::warning, message);
}
inline void log_error(std::string_view message) {
    log(LogLevel::error, message);
}

// A record that carries an exception: the message, then the exception's type and text, then the call
// stack when one is given, each on lines of their own.
void log_exception(LogLevel level, std::string_view message, const std::exception& error,
                   std::string_view call_stack = {});

// The dynamic type name of an exception, demangled where the toolchain can.
std::string exception_type_name(const std::exception& error);

// The current call stack as text lines, where the toolchain offers one; empty otherwise.
std::string current_call_stack();

}  // namespace mcd::support
