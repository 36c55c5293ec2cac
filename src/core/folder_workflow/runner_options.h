#pragma once

#include "core/folder_workflow/runner.h"
#include "core/setup/settings.h"

namespace mcd::support {
class Clock;
}

namespace mcd::core {

// What the user settings say about a folder run, for the command line and the window alike: the run store
// keeps `max_reports_per_subject` runs per folder. Progress and record callbacks are the caller's to add;
// `clock` (null: the real clock) goes to the store and the runner.
FolderRunnerOptions folder_runner_options(const AppSettings& settings, support::Clock* clock = nullptr);

}  // namespace mcd::core
