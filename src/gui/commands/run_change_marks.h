#pragma once

#include <filesystem>
#include <string>

#include "core/folder_workflow/run_records.h"
#include "core/tracking/run_changes.h"
#include "core/website_workflow/run_records.h"

namespace mcd::core {
class EarlyBaseline;
class FolderRunStore;
class ReportTracker;
class WebsiteScanStore;
}  // namespace mcd::core

namespace mcd::gui {

struct AppState;

// On the worker, after the run: the run's flagged files get their names and places in the tracker, and
// the run is compared with the previous completed one (read during the run, else from the store). A
// failure of either is logged and leaves no changes; the run itself stands.
core::RunChanges folder_changes_after_run(const core::FolderRunResult& result, core::EarlyBaseline& baseline,
                                          const core::FolderRunStore& store, core::ReportTracker& tracker);
core::RunChanges website_changes_after_run(const core::WebsiteRunResult& result,
                                           const core::WebsiteScanStore& store, core::ReportTracker& tracker);

// On the window's thread: the new detections become the marks of the folder (website) view's rows; the
// summary line is returned ("" for a first run).
std::string take_folder_changes(AppState& state, const core::RunChanges& changes,
                                const std::filesystem::path& root);
std::string take_website_changes(AppState& state, const core::RunChanges& changes,
                                 const std::string& address);

}  // namespace mcd::gui
