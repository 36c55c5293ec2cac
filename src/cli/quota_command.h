#pragma once

#include <string_view>

#include "cli/actions.h"

namespace mcd::cli {

inline constexpr std::string_view QUOTA_OPTION = "--quota";
inline constexpr std::string_view QUOTA_HELP =
    "VirusTotal nach dem Kontingent des API-Schlüssels fragen (eine gezählte Anfrage) und es neben dem "
    "lokalen Tageszähler zeigen; zählt VirusTotal heute mehr, wird der lokale Zähler angehoben.";

// `--quota`: one request for the key's overall quotas; prints the service's daily and monthly use and
// limits beside the local counter, as text or JSON. When the service counts more requests today than
// the local counter, the counter is raised to that figure (never lowered), so the daily stop also
// accounts for other programs using the key. Returns 0; a VirusTotalError (also an unreadable answer)
// reaches the caller.
int run_quota_command(ActionContext& context);

Action quota_action();

}  // namespace mcd::cli
