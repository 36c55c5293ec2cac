#pragma once

#include <string_view>

#include "cli/actions.h"

namespace mcd::cli {

inline constexpr std::string_view CHECK_OPTION = "--check";
inline constexpr std::string_view CHECK_VALUE_NAME = "DATEI";
inline constexpr std::string_view CHECK_HELP = "Hash berechnen und vorhandenen VirusTotal-Bericht abrufen.";

// `--check DATEI`: hashes the file and prints the service's existing report, if any; nothing is uploaded
// and no case file is written. Returns 0; a VirusTotalError reaches the caller.
int run_check_command(ActionContext& context);

Action check_action();

}  // namespace mcd::cli
