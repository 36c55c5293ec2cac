#include "gui/rows/change_marks.h"

#include "core/support/text.h"
#include "core/tracking/run_changes.h"
#include "gui/rows/row_keys.h"

namespace mcd::gui {

const std::vector<std::string>* NewDetections::engines_of(const std::string& scope_now,
                                                          const std::string& sha256) const {
    if (scope_now != scope) {
        return nullptr;
    }
    const auto found = by_sha256.find(sha256);
    return found == by_sha256.end() ? nullptr : &found->second;
}

NewDetections new_detections(const core::RunChanges& changes, std::string scope) {
    NewDetections marks;
    marks.scope = std::move(scope);
    if (!changes.has_baseline) {
        return marks;  // a first run: everything would be new, which tells nothing
    }
    for (const core::FileChanges& file : changes.files) {
        if (!file.new_engines.empty()) {
            marks.by_sha256[file.sha256] = file.new_engines;
        }
    }
    const std::vector<std::string> lines = changes.lines();
    if (!lines.empty()) {
        marks.summary = lines.front();
    }
    return marks;
}

void mark_new_engines(RowMap& row, const std::vector<std::string>* engines) {
    if (engines == nullptr || engines->empty()) {
        return;
    }
    const std::string names = support::joined(*engines);
    row[ROW_NEW_ENGINES] = names;
    std::string& findings = row[ROW_FINDINGS];
    findings = "Neu: " + names + " · " + findings;
}

std::string new_engines_key(const std::vector<std::string>* engines) {
    return engines == nullptr ? std::string() : "\x1fneu:" + support::joined(*engines);
}

}  // namespace mcd::gui
