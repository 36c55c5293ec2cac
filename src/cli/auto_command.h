#pragma once

#include <string_view>

#include "cli/actions.h"

namespace mcd::cli {

inline constexpr std::string_view AUTO_OPTION = "--auto";
inline constexpr std::string_view AUTO_VALUE_NAME = "DATEI";
inline constexpr std::string_view AUTO_HELP =
    "Hash prüfen, Neuanalyse anfordern, warten und Ergebnis aktualisieren.";

// `--auto DATEI`: the automatic reanalysis of one file. Text form: the payload, the detecting engines,
// then the vendor reports (with --reports) or how to get them. Returns 0 when completed, 3 when the file
// is unknown and no upload was allowed; a VirusTotalError reaches the caller.
int run_auto_command(ActionContext& context);

Action auto_action();

}  // namespace mcd::cli
