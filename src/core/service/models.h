#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace mcd::core {

using Json = nlohmann::ordered_json;

// One antivirus engine's verdict on a file.
struct EngineResult {
    std::string engine;
    std::string category;
    std::string result;
    std::string method;
    std::string version;
    std::string update;

    bool is_detection() const { return category == "malicious" || category == "suspicious"; }
    std::string category_de() const;

    bool operator==(const EngineResult&) const = default;
};

// Counts per category, in the order the service delivered them.
using ReportStats = std::vector<std::pair<std::string, long long>>;

// The service's latest report on one file.
struct FileReport {
    std::string sha256;
    std::string file_name;
    std::optional<long long> last_analysis_date;
    ReportStats stats;
    std::vector<EngineResult> engines;
    std::string permalink;

    // Builds a report from the parsed body of a file-report response.
    static FileReport from_api(const Json& payload);

    // The saved report object that case files, run files and the report cache embed.
    Json as_dict() const;

    std::vector<EngineResult> detections() const;
    std::size_t detection_count() const;
    std::size_t engine_count() const { return engines.size(); }
    // "07.03.2025, 14:05" in local time, or "Unbekannt".
    std::string last_analysis_text() const;

    bool operator==(const FileReport&) const = default;
};

// The one rule by which every store reads a saved report object back; nothing for an absent, null or
// empty object.
std::optional<FileReport> report_from_saved(const Json& saved);

// Detections first, then by engine name under full case folding; equal keys keep their order.
void sort_engines(std::vector<EngineResult>& engines);

// Facts about a local file.
struct LocalFileInfo {
    std::filesystem::path path;
    std::string sha256;
    std::uint64_t size = 0;
    std::string signature_status = "Nicht geprüft";
    std::string signer;

    std::string size_text() const;

    // {"path", "sha256", "size", "signature_status", "signer"}, as folder and website records embed it.
    Json as_dict() const;
    // Missing members read as empty, 0 and "Nicht geprüft"; a size that is no positive number reads as 0.
    static LocalFileInfo from_dict(const Json& payload);

    bool operator==(const LocalFileInfo&) const = default;
};

// "1023 B", "1.0 KB", "1.5 MB"; GB is the largest unit.
std::string size_text(std::uint64_t size);

// The German word of an analysis status of the service ("queued" → "in der Warteschlange"); a status of
// another kind as the service wrote it.
std::string analysis_status_label(std::string_view status);

// The outcome of an automatic single-file run.
struct AutomaticRunResult {
    std::string status;  // "completed" or "needs_upload"
    LocalFileInfo local_file;
    std::optional<FileReport> report;
    std::string analysis_id;
    bool uploaded = false;
    std::string message;
};

// Text of a JSON value as a report field: strings as they are, numbers and flags written out, null and
// missing as empty text.
std::string json_text(const Json& value);

// The status word of a record once its report is known: "warning" with at least one detection, else "clean".
std::string verdict_of(const FileReport& report);

// Statuses after which a record needs no further request: "clean", "warning" and "unknown".
bool is_settled_status(std::string_view status);

// The named member of a JSON object; null when the value is no object or lacks the member.
const Json& json_member(const Json& object, const char* name);
// The named member as a whole number (a fraction cut off); 0 when it is missing or no number.
long long json_integer(const Json& object, const char* name);

}  // namespace mcd::core
