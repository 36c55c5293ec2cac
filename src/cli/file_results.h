#pragma once

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/actions.h"
#include "core/service/models.h"
#include "core/vendor/contacts.h"
#include "core/vendor/submission_pack.h"

namespace mcd::core {
struct FolderRunResult;
struct WebsiteRunResult;
}  // namespace mcd::core

namespace mcd::cli {

// One file of a run as the per-file lines show it.
struct FileOutcome {
    std::string status;               // the record's status word
    std::string label;                // its German label
    std::vector<std::string> places;  // paths (relative to the root where shorter) or addresses
    std::size_t engines = 0;
    std::vector<core::EngineResult> findings;       // the detecting engines, in the report's order
    std::string reason;                             // why a file has no verdict: skip reason or error
    std::optional<core::LocalFileInfo> local_file;  // for the vendor reports
    std::filesystem::path sample_path;              // the file to archive, when local_file names it otherwise
};

std::vector<FileOutcome> folder_outcomes(const core::FolderRunResult& result, bool allow_upload);
std::vector<FileOutcome> website_outcomes(const core::WebsiteRunResult& result, bool allow_upload);

// The JSON "findings" of a record: one {"engine", "category", "result"} per detection.
core::Json findings_payload(const std::optional<core::FileReport>& report);

// One indented line per detecting engine: "    {engine}: {verdict}".
void print_findings(std::ostream& out, const std::vector<core::EngineResult>& findings);

// After a run's summary line: a block per file with detections ("{label} {detections}/{engines}:
// {places}" and its engines), then one line per file without a verdict and per scan error with the
// reason. Clean files are only counted.
void print_file_outcomes(std::ostream& out, const std::vector<FileOutcome>& outcomes,
                         const std::vector<std::string>& scan_errors);

// What --reports prepared.
struct VendorReports {
    std::vector<std::filesystem::path> written;  // per report: text, draft, archive, form, guide
    std::vector<core::VendorContact> pages;      // each vendor's page once, in the order of the detections
    bool author_missing = false;                 // the settings name no author: the texts carry placeholders
    std::vector<core::SubmissionPack> packs;     // one per report (detections sharing an engine share one)
};

// With --reports: writes a submission pack per report (core/vendor/submission_pack.h: the German report
// text, the English e-mail draft, the sample archive, the form text and the guide), signed
// by the author of settings.json; the product and download address are --product and --download-url, else
// those of the settings. Nothing without --reports.
VendorReports write_vendor_reports(const std::vector<FileOutcome>& outcomes, const ReportRequest& request);

// The lines after the per-file results: the written reports' paths and the vendors' pages, or, when there
// are detections and no --reports, how to get them.
void print_vendor_reports(std::ostream& out, const std::vector<FileOutcome>& outcomes,
                          const VendorReports& reports, const ReportRequest& request);

// On standard error, once per command: the texts carry placeholders, and where the author belongs.
void note_missing_author(std::ostream& err, const VendorReports& reports);

// Adds "prepared_reports" (the written paths) and "vendor_pages" to a JSON payload when --reports was given.
void put_vendor_reports(core::Json& payload, const VendorReports& reports, const ReportRequest& request);

// The end of the folder and website commands: writes the vendor reports when --reports asks for them,
// then prints the run's `payload` (with "prepared_reports") as JSON, or as text its "message", the
// per-file results, the vendor reports or how to get them and "Laufstand: {state_path}". Returns 0 when
// the payload counts no "errors", else 5. `change_lines` (the changes since the previous run) follow the
// message in text form.
int finish_run_command(ActionContext& context, core::Json payload, const std::vector<FileOutcome>& outcomes,
                       const std::vector<std::string>& scan_errors,
                       const std::vector<std::string>& change_lines = {});

}  // namespace mcd::cli
