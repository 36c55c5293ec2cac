#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>

#include "core/service/models.h"

namespace mcd::support {
class Clock;
}
namespace mcd::core {
class VirusTotalClient;
struct FolderRunResult;
}  // namespace mcd::core

namespace mcd::cli {

// The folder payload printed by --folder (members in their fixed order).
core::Json folder_payload(const core::FolderRunResult& result);

// Checks every executable below `folder` (resuming an unfinished run of it, keeping as many earlier runs
// as the user's `max_reports_per_subject` setting says), prints the payload to `out`
// as text ("{message}" and "Laufstand: {state_path}") or JSON, progress to `err`, and returns 0 when the
// run counted no error, else 5. A VirusTotalError that ends the run passes to the caller.
// `clock` paces the runner's pauses (null: the real clock).
int run_folder_command(core::VirusTotalClient& client, const std::filesystem::path& folder, bool allow_upload,
                       bool as_json, std::ostream& out, std::ostream& err, support::Clock* clock = nullptr);

}  // namespace mcd::cli
