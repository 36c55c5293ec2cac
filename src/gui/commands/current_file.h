#pragma once

#include <vector>

#include "core/folder_workflow/run_records.h"
#include "core/website_workflow/run_records.h"

namespace mcd::gui {

struct AppState;

// The window's current single file (file, report, analysis) from a record of a run: a folder record,
// or nothing (null), which clears it.
void set_current_file(AppState& state, const core::FolderFileResult* record);
// The same from a website record with a local file; a record without one changes nothing.
void set_current_file(AppState& state, const core::WebsiteFileResult& record);
// The first record with a report and a local file becomes the current file; false, and nothing
// changed, when no record has both.
bool take_first_reported(AppState& state, const std::vector<core::FolderFileResult>& records);
bool take_first_reported(AppState& state, const std::vector<core::WebsiteFileResult>& records);
// The local file as vendor texts and drafts name it: a website file under its download's name ("Setup
// Kassenbuch.exe"), not its cache entry's; any other file as it is.
core::LocalFileInfo named_for_texts(const AppState& state, const core::LocalFileInfo& local);

}  // namespace mcd::gui
