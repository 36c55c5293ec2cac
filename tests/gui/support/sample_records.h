#pragma once

#include <filesystem>
#include <vector>

#include "core/folder_workflow/run_records.h"
#include "core/service/models.h"

namespace mcd::gui::testing {

// A report as the service sends it, read from a saved `GET /files/{sha256}` answer.
core::FileReport load_service_report(const std::filesystem::path& path);

// A report like a typical false positive: 72 engines, six machine-learning or heuristic detections.
core::FileReport built_in_report();

struct SampleOptions {
    int count = 300;
    int flagged_every = 9;  // every n-th record carries the detections (1: all of them)
    int kinds = 40;  // variants per detection name, so the matrix gets about kinds × detections columns
};

// Folder records of an author's build tree: mostly clean, some flagged, a few unknown, failed or pending.
// Every record carries a copy of the base report with its engines, as a real run does.
std::vector<core::FolderFileResult> sample_folder_records(const core::FileReport& base,
                                                          const SampleOptions& options);

}  // namespace mcd::gui::testing
