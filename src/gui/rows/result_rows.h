#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/folder_workflow/run_records.h"
#include "core/service/models.h"
#include "core/website_workflow/run_records.h"
#include "gui/rows/change_marks.h"
#include "gui/rows/record_changes.h"
#include "gui/rows/row_map.h"

namespace mcd::gui {

// The part of the window's state that the result tables are built from. The window's state record holds
// these fields (it can derive from this struct), so the builders read them without a copy.
struct ResultState {
    std::optional<core::FileReport> report;
    std::optional<std::filesystem::path> selected_folder;
    std::vector<core::FolderFileResult> folder_records;
    std::vector<core::WebsiteFileResult> website_records;
    // What the pump wrote into the two lists since a view last looked (see record_changes.h).
    RecordChanges folder_changes;
    RecordChanges website_changes;
    // What the last folder and the last website run found new since the run before them.
    NewDetections folder_new;
    NewDetections website_new;
};

// The engines that newly detect the folder (website) record with that SHA-256 since the previous run of
// the shown folder (address); null for none.
const std::vector<std::string>* folder_new_engines(const ResultState& state, const std::string& sha256);
const std::vector<std::string>* website_new_engines(const ResultState& state, const std::string& sha256);

struct FolderRowOptions {
    bool only_pending_uploads = false;  // only records the service does not know (status "unknown")
};

// Engine rows of the current report, in the report's order; only detections when asked.
RowList report_rows(const ResultState& state, bool detections_only = false);

// The row of one file of a folder run; relative paths are shown against `folder`.
RowMap folder_result_row(const core::FolderFileResult& record,
                         const std::optional<std::filesystem::path>& folder);

// What the folder row of `record` shows, as one text: every cell of the row (the findings text through
// the report it is made from), so a row cache that compares it cannot miss a column.
std::string folder_row_fingerprint(const core::FolderFileResult& record,
                                   const std::optional<std::filesystem::path>& folder);

// One row per unique file of the folder run, by status rank, detections and path.
RowList folder_result_rows(const ResultState& state, FolderRowOptions options = {});

// One row per record of the website scan, by status rank, detections and file name.
RowList website_result_rows(const ResultState& state);

// "Engine: Erkennung; …" of up to four detections sorted by engine name, then "… und {n} weitere"; empty
// without report or without detections.
std::string _website_warning_summary(const std::optional<core::FileReport>& report,
                                     std::size_t detection_count);

// "malicious" for a warning, "suspicious" for an error (both highlighted), else "clean".
std::string row_category(const core::RecordStatus& status);

// "{engine}: {result}", the German category label standing in for an empty detection name.
std::string finding_label(const core::EngineResult& engine);

}  // namespace mcd::gui
