#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/folder_workflow/run_records.h"
#include "core/website_workflow/run_store.h"

namespace mcd::gui {

// Programs × kinds of findings ("{engine}: {result}") of a list of records.
struct MatrixData {
    struct Line {
        std::string name;
        std::vector<std::pair<int, int>> counts;  // (kind position, count > 0), by kind position
    };
    std::vector<std::string> kinds;  // sorted case-insensitively
    std::vector<Line> lines;         // one per record, in record order
    std::vector<int> totals;         // per kind

    // The count of one line for one kind; 0 where the program has no such finding.
    int count(std::size_t line, std::size_t kind) const;
};

MatrixData _matrix_data(const std::vector<core::FolderFileResult>& records);
MatrixData _matrix_data(const std::vector<core::WebsiteFileResult>& records);

}  // namespace mcd::gui
