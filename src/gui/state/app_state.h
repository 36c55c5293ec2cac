#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/service/models.h"
#include "gui/rows/result_rows.h"

namespace mcd::gui {

// Initial and idle texts of the state record.
inline constexpr const char* API_STATUS_SEARCHING = "API-Schlüssel wird gesucht";
inline constexpr const char* RUN_STATUS_READY = "Bereit";
inline constexpr const char* TIMING_UNKNOWN = "wird ermittelt";
inline constexpr const char* FOLDER_SUMMARY_NONE = "Noch kein Ordnerlauf gestartet";
inline constexpr const char* WEBSITE_SUMMARY_NONE = "Noch kein Webseitenlauf gestartet";

// Owners of a job's status and progress: a job of one view never shows its status in another.
inline constexpr const char* JOB_VIEW_FOLDER = "folder";  // folder and Windows runs
inline constexpr const char* JOB_VIEW_WEBSITE = "website";
inline constexpr const char* JOB_VIEW_FILE = "file";  // the single-file views

// Everything the window's views show, in one plain record. The window owns exactly one; only the window's
// thread writes it. `report`, `selected_folder`, `folder_records` and `website_records` come from
// ResultState, so the row builders read them without a copy.
struct AppState : ResultState {
    // The single file being worked on: chosen by the user, or the representative file of an opened
    // folder, website or restored result.
    std::optional<std::filesystem::path> selected_path;
    std::optional<core::LocalFileInfo> local_file;
    // The current file came from a website: the name of its download, under which texts name it (its
    // local file is the cache entry). Empty otherwise.
    std::string current_download_name;
    // Where the key was found ("Benutzer:NAME" or "Prozess:NAME"); never the key itself.
    std::string api_key_source;
    std::string api_status = API_STATUS_SEARCHING;
    // Why the secret store could not be asked for the key (German); empty when it answered.
    std::string api_store_problem;
    std::string analysis_id;
    // Whether the last automatic run uploaded the file.
    bool uploaded = false;
    std::string run_status = RUN_STATUS_READY;
    // The view whose job the status and progress belong to (JOB_VIEW_FOLDER, …); empty: every view shows
    // them (at start, after a restore).
    std::string job_view;
    int progress = 0;  // percent, not clamped
    std::string progress_eta = TIMING_UNKNOWN;
    std::string progress_end_time = TIMING_UNKNOWN;
    // Time-stamped lines, oldest first; capped (see activity.h).
    std::vector<std::string> activity;
    std::string folder_summary = FOLDER_SUMMARY_NONE;
    std::optional<std::filesystem::path> folder_state_path;
    // The folder run shown was left unfinished (stopped, failed, or found so at start): what "Fortsetzen"
    // continues, with the upload choice the run was started with.
    struct UnfinishedFolderRun {
        std::filesystem::path root;
        bool allow_upload = false;
    };
    std::optional<UnfinishedFolderRun> unfinished_folder_run;
    std::string website_summary = WEBSITE_SUMMARY_NONE;
    std::optional<std::filesystem::path> website_state_path;
    std::string website_url;

    // The last path component of the local file, else of the selected path, else
    // "Noch keine Datei ausgewählt".
    std::string file_name() const;
    // "Noch kein VirusTotal-Bericht geladen", or "{detections} von {engines} Engines melden einen Fund".
    std::string report_summary() const;
};

// The status and progress as the view of `owner` shows them: those of a job of another view read as idle.
struct ShownRun {
    std::string status;
    int progress = 0;
    std::string eta;
    std::string end_time;
};
ShownRun shown_run(const AppState& state, std::string_view owner);

}  // namespace mcd::gui
