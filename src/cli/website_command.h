#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "cli/actions.h"
#include "core/service/progress.h"

namespace mcd::core {
class VirusTotalClient;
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

// The JSON payload of a finished website run.
core::Json website_payload(const core::WebsiteRunResult& result);

// Text form: the summary message and "Laufstand: {state_path}"; JSON form: the payload.
void print_website_result(std::ostream& out, const core::WebsiteRunResult& result, bool as_json);

// The runner's settings as the window passes them: the cache folder, size limit (GiB) and age limit,
// and a run store keeping `max_reports_per_subject` runs per address.
core::WebsiteScanRunnerOptions website_runner_options(const core::AppSettings& settings,
                                                      const core::ProgressCallback& progress);

// The `--website URL` action: checks the address (status 2 and the German hint on `err` when it is not
// an http(s) address, before any key is looked for), then runs a website scan with the user's cache and
// history settings (settings.json) and prints the result. Returns 0, or 5 when the run counted errors; a
// VirusTotalError that ends the run reaches the caller.
int run_website_command(const std::string& address, const std::function<core::VirusTotalClient&()>& client,
                        bool allow_upload, bool as_json, std::ostream& out, std::ostream& err,
                        const core::ProgressCallback& progress);

// `--website URL`, accepted with --allow-upload and --json.
Action website_action();

}  // namespace mcd::cli
