#pragma once

#include "core/folder_workflow/runner.h"
#include "core/setup/settings.h"
#include "core/website_workflow/runner.h"

namespace mcd::support {
class Clock;
}

namespace mcd::core {

// What the user settings say about a run, for the command line and the window alike: the run stores keep
// `max_reports_per_subject` runs per subject, the download cache sits where the settings say and is held
// to their size (at least 1 GiB, the settings' own lower bound) and age. Progress and record callbacks
// are the caller's to add. `clock` (null: the real clock) goes to the folder run's store and runner.
FolderRunnerOptions folder_runner_options(const AppSettings& settings, support::Clock* clock = nullptr);
WebsiteScanRunnerOptions website_runner_options(const AppSettings& settings);

}  // namespace mcd::core
