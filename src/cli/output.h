#pragma once

#include <iosfwd>
#include <string>

#include <nlohmann/json.hpp>

#include "core/service/models.h"

namespace mcd::cli {

// The report summary of the output: counts, last analysis, address and the detections only.
core::Json _report_payload(const core::FileReport& report);

// Text form: the message, "SHA-256: …" when there is one, and with a report summary the result and
// address lines. JSON form: the payload indented by 2 with a final line end.
void _print(std::ostream& out, const core::Json& payload, bool as_json);

// The counters of a folder or website run's payload, from "files_found" to "errors".
template <typename RunResult>
void put_run_counts(core::Json& payload, const RunResult& result) {
    payload["files_found"] = result.files_found;
    payload["unique_files"] = result.unique_files();
    payload["duplicates"] = result.duplicates();
    payload["uploads"] = result.uploads();
    payload["warnings"] = result.warnings();
    payload["clean"] = result.clean();
    payload["unknown"] = result.unknown();
    payload["errors"] = result.errors();
}

// "{percent:3d}%  {message}"
std::string progress_line(int percent, const std::string& message);

}  // namespace mcd::cli
