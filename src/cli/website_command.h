#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "cli/actions.h"
#include "core/service/progress.h"

namespace mcd::core {
struct AppSettings;
struct WebsiteRunResult;
struct WebsiteScanRunnerOptions;
using Json = nlohmann::ordered_json;
}  // namespace mcd::core

namespace mcd::cli {

inline constexpr std::string_view WEBSITE_OPTION = "--website";
inline constexpr std::string_view WEBSITE_VALUE_NAME = "URL";
inline constexpr std::string_view WEBSITE_HELP =
    "Alle EXE-Downloads unterhalb dieser Webadresse prüfen (Webseiten-Scan).";
inline constexpr std::string_view WEBSITE_ADDRESS_MESSAGE =
    "Bitte eine vollständige Adresse mit https:// oder http:// eingeben.";

// Whether the start address begins with "https://" or "http://" (letter case ignored).
bool is_website_address(std::string_view address);

// The JSON payload of a finished website run (each result also carries "findings" and "skip_reason").
core::Json website_payload(const core::WebsiteRunResult& result);

// `--website URL`: checks the address (status 2 and the German hint on standard error when it is not an
// http(s) address, before any key is looked for), then runs a website scan with the user's cache and
// history settings (settings.json) and prints the result as text (summary, per-file results, vendor
// reports or how to get them, "Laufstand: …" last) or JSON. Returns 0, or 5 when the run counted errors;
// a VirusTotalError that ends the run reaches the caller.
int run_website_command(ActionContext& context);

Action website_action();

}  // namespace mcd::cli
