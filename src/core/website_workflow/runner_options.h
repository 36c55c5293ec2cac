#pragma once

#include "core/setup/settings.h"
#include "core/website_workflow/runner.h"

namespace mcd::core {

// What the user settings say about a website scan, for the command line and the window alike: the run
// store keeps `max_reports_per_subject` runs per address, the download cache sits where the settings say
// and is held to their size (at least 1 GiB, the settings' own lower bound) and age. Progress and record
// callbacks are the caller's to add.
WebsiteScanRunnerOptions website_runner_options(const AppSettings& settings);

}  // namespace mcd::core
