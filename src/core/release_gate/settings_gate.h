#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/release_gate/release_gate.h"

namespace mcd::core {

struct AppSettings;
class FolderRunStore;
class WebsiteScanStore;

// The release policy the settings hold for the window's runs: `release_fail_on` as the rules of
// --fail-on, `release_allow_file` as its allow file and `release_major_vendors`. Nothing when no rules
// are set; raises GateConfigError for rules or an allow file that cannot be used.
std::optional<GatePolicy> settings_gate_policy(const AppSettings& settings,
                                               std::chrono::system_clock::time_point now);

// The verdict line of a finished run under the settings' policy, with the previous completed run of the
// same folder or address (for "new") and the followed reports (for allowances tied to one):
// "Freigabe: verweigert – 2 Regeln (major, engines:3)" or "Freigabe: erteilt"; for a policy that cannot be
// used "Freigabe: nicht geprüft – " and why; empty without rules.
std::string folder_release_verdict(const AppSettings& settings, const FolderRunResult& result,
                                   const FolderRunStore& store, std::chrono::system_clock::time_point now);
std::string website_release_verdict(const AppSettings& settings, const WebsiteRunResult& result,
                                    const WebsiteScanStore& store, std::chrono::system_clock::time_point now);

}  // namespace mcd::core
