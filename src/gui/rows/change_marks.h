#pragma once

#include <map>
#include <string>
#include <vector>

#include "gui/rows/row_map.h"

namespace mcd::core {
struct RunChanges;
}

namespace mcd::gui {

// The engines named in a row as newly detecting its file ("Kaspersky, Sophos"); empty for none.
inline constexpr const char* ROW_NEW_ENGINES = "new_engines";

// What a finished folder or website run found new against the previous completed run of the same folder
// or address: per SHA-256 the engines that detect the file now and did not then, and the summary line.
struct NewDetections {
    std::string scope;  // the folder (UTF-8) or the start address of the run
    std::map<std::string, std::vector<std::string>> by_sha256;
    std::string summary;  // "Änderungen seit dem Lauf vom …: 1 neu, …"; empty for a first run

    bool empty() const { return by_sha256.empty() && summary.empty(); }
    // The new engines of the file, or null when it has none (or the marks are of another scope).
    const std::vector<std::string>* engines_of(const std::string& scope_now, const std::string& sha256) const;
};

NewDetections new_detections(const core::RunChanges& changes, std::string scope);

// Puts "Neu: Kaspersky, Sophos · " before the row's findings and names the engines in ROW_NEW_ENGINES;
// nothing happens without engines.
void mark_new_engines(RowMap& row, const std::vector<std::string>* engines);

// The part of a row's fingerprint the marks make, so a row cache rebuilds a row whose marks changed.
std::string new_engines_key(const std::vector<std::string>* engines);

}  // namespace mcd::gui
