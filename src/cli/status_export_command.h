#pragma once

#include <vector>

#include "cli/actions.h"
#include "core/release_gate/release_gate.h"

namespace mcd::cli {

inline constexpr const char* EXPORT_STATUS_HELP =
    "Zusammen mit --folder oder --website: den Erkennungsstatus jeder Datei (SHA-256, Erkennungen, je Engine "
    "Stand, Daten und Tage) als Markdown (.md) oder HTML (.html) zwischen <!-- merlicon-desk:begin --> und "
    "<!-- merlicon-desk:end --> der Datei schreiben; der Rest der Datei bleibt unverändert.";

// With --export-status: writes the run's status page from its files and the tracker, adds "status_page"
// to the payload and, in text form, says where the page is on standard error. Nothing without the option.
void write_status_export(ActionContext& context, const std::vector<core::GateFile>& files,
                         core::Json& payload);

}  // namespace mcd::cli
