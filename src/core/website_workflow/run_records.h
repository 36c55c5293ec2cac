#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/service/models.h"
#include "core/service/record_status.h"

namespace mcd::core {

// One distinct downloaded content of a website scan, or one address whose download failed.
struct WebsiteFileResult {
    std::string source_url;  // the first canonical address that gave this content
    std::string final_url;   // where `source_url` led after redirects; empty when it led nowhere else
    std::optional<LocalFileInfo> local_file;
    RecordStatus status;
    std::optional<FileReport> report;
    std::string analysis_id;
    bool uploaded = false;
    std::string error;
    std::string skip_reason;  // why an unknown file was not uploaded; empty when it was allowed
    std::string last_checked_at;
    std::vector<std::string> source_urls;  // further addresses with the same content, without repetitions

    // Empty without a local file. A reference, so that views of it stay valid while the record lives.
    const std::string& sha256() const;
    std::size_t detection_count() const;
    std::string file_name() const;
    std::string signature_status() const;
    std::string report_url() const;
    std::string status_label() const;
    std::vector<std::string> all_urls() const;
    void add_source_url(const std::string& value);

    Json as_dict() const;
    static WebsiteFileResult from_dict(const Json& payload);
};

// What a finished website run returns.
struct WebsiteRunResult {
    std::string base_url;  // as the caller gave it
    std::vector<WebsiteFileResult> records;
    int files_found = 0;  // executable addresses found
    std::vector<std::string> scan_errors;
    std::optional<std::filesystem::path> state_path;
    std::optional<std::filesystem::path> html_log_path;

    int unique_files() const { return static_cast<int>(records.size()); }
    int duplicates() const;
    int uploads() const;
    int warnings() const { return count_status(RecordStatus::warning); }
    int clean() const { return count_status(RecordStatus::clean); }
    int unknown() const { return count_status(RecordStatus::unknown); }
    int errors() const;
    std::string message() const;
    // The "summary" object of a completed run file.
    Json summary() const;

  private:
    int count_status(RecordStatus::Kind status) const;
};

// Receives a snapshot of a record whenever it reaches a decision; the copy
// belongs to the receiver.
using WebsiteRecordCallback = std::function<void(WebsiteFileResult record)>;

}  // namespace mcd::core
