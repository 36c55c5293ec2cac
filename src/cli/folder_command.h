#pragma once

#include <string_view>

#include "cli/actions.h"
#include "core/service/models.h"

namespace mcd::core {
struct FolderRunResult;
}

namespace mcd::cli {

inline constexpr std::string_view FOLDER_OPTION = "--folder";
inline constexpr std::string_view FOLDER_VALUE_NAME = "ORDNER";
inline constexpr std::string_view FOLDER_HELP =
    "Alle EXE-Dateien des Ordners und seiner echten Unterordner rekursiv prüfen.";

// The folder payload printed by --folder (members in their fixed order; each result also carries
// "findings" and "skip_reason"). Without `with_results` the "results" list stays empty.
core::Json folder_payload(const core::FolderRunResult& result, bool with_results = true);

// `--folder ORDNER`: checks every executable below the folder (resuming an unfinished run of it, keeping
// as many earlier runs as the user's `max_reports_per_subject` setting says) and prints the payload as
// text (the summary, the per-file results, the vendor reports or how to get them, "Laufstand: …" last)
// or JSON, progress to standard error. Returns 0 when the run counted no error, else 5; a VirusTotalError
// that ends the run (also an interruption) reaches the caller with the run saved.
int run_folder_command(ActionContext& context);

Action folder_action();

}  // namespace mcd::cli
