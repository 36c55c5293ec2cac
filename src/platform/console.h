#pragma once

#include <optional>
#include <string>

namespace mcd::platform {

// True when standard input is a terminal (a person typing), false for a pipe or a file.
bool stdin_is_terminal();

// Reads one line from standard input with the terminal's echo turned off, so a typed secret does not
// appear on the screen; the echo is restored before returning. Nothing at the end of the input.
std::optional<std::string> read_line_without_echo();

}  // namespace mcd::platform
