#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/service/models.h"

namespace mcd::core {

// One record per distinct SHA-256 found in a folder run.
struct FolderFileResult {
    LocalFileInfo local_file;                  // the first place where this content was found
    std::vector<std::filesystem::path> paths;  // every place, in discovery order
    std::string status = "pending";            // pending, uploaded, warning, clean, unknown, error
    std::optional<FileReport> report;
    std::string analysis_id;
    bool uploaded = false;
    std::string error;
    std::string last_checked_at;  // as the report cache returned it
    std::string skip_reason;

    const std::string& sha256() const { return local_file.sha256; }
    std::size_t detection_count() const { return report ? report->detection_count() : 0; }
    std::string status_label() const;

    // The saved record object. Paths are written as UTF-8 with invalid sequences replaced; a resumed run
    // matches records by SHA-256 and takes the real paths from its own walk, never from these texts.
    Json as_dict() const;
    static FolderFileResult from_dict(const Json& payload);

    bool operator==(const FolderFileResult&) const = default;
};

// German label of a folder record's status; other texts are shown unchanged.
std::string folder_status_label(const std::string& status);

// Reads a saved report object back (absent, null or empty: no report).
std::optional<FileReport> _report_from_dict(const Json& payload);

// What a finished folder run returns.
struct FolderRunResult {
    std::filesystem::path root;
    std::vector<FolderFileResult> records;
    std::size_t files_found = 0;
    std::vector<std::string> scan_errors;
    std::optional<std::filesystem::path> state_path;
    bool resumed = false;

    std::size_t unique_files() const { return records.size(); }
    std::size_t duplicates() const { return files_found > records.size() ? files_found - records.size() : 0; }
    std::size_t uploads() const;
    std::size_t warnings() const { return count_status("warning"); }
    std::size_t clean() const { return count_status("clean"); }
    std::size_t unknown() const { return count_status("unknown"); }
    std::size_t errors() const { return count_status("error") + scan_errors.size(); }
    std::string message() const;

    // The `summary` object of the state file.
    Json summary() const;

  private:
    std::size_t count_status(const std::string& status) const;
};

// One member of a run state's "records" object as the state file holds it (indented for its place): the
// same text that saving the record's as_dict() inside the whole state gives (record_text.cpp).
std::string render_record_member(const FolderFileResult& record);

// Receives its own copy of a record whenever the record reaches a decision.
using FolderRecordCallback = std::function<void(FolderFileResult record)>;

}  // namespace mcd::core
