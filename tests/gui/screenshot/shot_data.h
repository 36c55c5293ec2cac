#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include "core/service/models.h"

namespace mcd::gui::testing {

// What every shot can draw on, made once per program run in a temporary folder: an author's build tree of
// 50 executables, a small download site, and the stand-in's fixture that answers for them with reports of
// the engines of the given service answer.
struct ShotInputs {
    std::filesystem::path root;  // the temporary folder; removed with the inputs
    std::filesystem::path
        build_tree;                 // 50 files (48 contents): 6 flagged, 41 clean, 1 unknown to the service
    std::filesystem::path site;     // index.html and three downloads (one behind a redirect)
    std::filesystem::path fixture;  // the stand-in's files and default engines
    std::filesystem::path site_faults;   // the redirect of the site's third download
    std::filesystem::path flagged_file;  // a flagged file of the build tree, for the single-file views
    std::filesystem::path unknown_file;  // the file of the build tree the service does not know
    core::Json report;                   // the service answer as read
    core::FileReport file_report;        // the same, parsed
    std::vector<std::string> detecting_engines;  // engines of the report with a verdict

    ShotInputs() = default;
    ShotInputs(const ShotInputs&) = delete;
    ShotInputs& operator=(const ShotInputs&) = delete;
    ~ShotInputs();
};

// Builds the inputs under a fresh temporary folder from `report_path` (a saved `GET /files/{sha256}`
// answer). Throws with the reason when the report cannot be read or has no engines.
void make_shot_inputs(ShotInputs& inputs, const std::filesystem::path& report_path);

}  // namespace mcd::gui::testing
