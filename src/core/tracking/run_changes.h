#pragma once

#include <cstddef>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/service/models.h"

namespace mcd::core {

struct FolderRunResult;
struct WebsiteRunResult;
class FolderRunStore;
class WebsiteScanStore;
class ReportTracker;

// One file of a run as the comparison sees it: its content, its places (paths relative to the run's
// folder, or addresses) and the engines that detect it.
struct RunFile {
    std::string sha256;
    std::vector<std::string> places;
    bool has_verdict = false;  // the run has a report for it
    std::vector<std::string> detected;
};

// What changed for one file since the previous completed run: engines that detect it now and did not
// ("neu"), that detect it in both ("weiterhin"), and that detected it then and no longer ("bereinigt").
struct FileChanges {
    std::string sha256;
    std::string place;            // its first place
    std::string previous_sha256;  // the content it is compared with, when a new release changed it
    std::vector<std::string> new_engines;
    std::vector<std::string> still;
    std::vector<std::string> cleared;
};

struct RunChanges {
    bool has_baseline = false;     // a previous completed run of the same folder or address exists
    std::string baseline_started;  // its start time as saved
    std::vector<FileChanges> files;

    std::size_t new_count() const;
    std::size_t still_count() const;
    std::size_t cleared_count() const;
    // The JSON "changes": one object per file with "sha256", "path", "previous_sha256", "new", "still"
    // and "cleared".
    Json as_json() const;
    // The text lines: a summary, then the new, the cleared and last the remaining detections per file;
    // none for a first run.
    std::vector<std::string> lines() const;
};

// Files are matched by content first and, for a new release, by a place they share.
RunChanges compare_runs(const std::vector<RunFile>& current, const std::vector<RunFile>& previous);

// The changes of a finished run against the previous completed run of the same folder or address.
RunChanges folder_run_changes(const FolderRunResult& result, const FolderRunStore& store);

// The previous completed run of a folder as the comparison needs it. Read from the history alone, so it
// can be read while the run itself is still hashing (once the run has settled the history): on 20,000
// records of 70 engines the reading takes half a second.
struct RunBaseline {
    bool found = false;
    std::string started;  // its start time as saved
    std::vector<RunFile> files;
};
// Nothing found when `stop` was requested before the reading ended.
RunBaseline folder_run_baseline(const std::filesystem::path& root, const FolderRunStore& store,
                                std::stop_token stop = {});
// The same changes as folder_run_changes, with the baseline read before.
RunChanges folder_run_changes(const FolderRunResult& result, const RunBaseline& baseline);
RunChanges website_run_changes(const WebsiteRunResult& result, const WebsiteScanStore& store);

// The names and places of a run's flagged files, so that the tracker names them as the user knows them.
void note_run_files(ReportTracker& tracker, const FolderRunResult& result);
void note_run_files(ReportTracker& tracker, const WebsiteRunResult& result);

}  // namespace mcd::core
