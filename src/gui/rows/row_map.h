#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mcd::gui {

// One table line: text key to text value. Keys that are no column (sha256_full, category, status_raw,
// report_url …) travel with the row and are read by the commands that receive it.
using RowMap = std::map<std::string, std::string, std::less<>>;
using RowList = std::vector<RowMap>;
// Rows shared between a row cache and a table: an unchanged row keeps its pointer, so the table tells it
// from a changed one without comparing contents.
using SharedRow = std::shared_ptr<const RowMap>;
using SharedRows = std::vector<SharedRow>;

// Shown for a value that is empty (U+2013 EN DASH).
inline constexpr const char* EMPTY_MARK = "\u2013";

}  // namespace mcd::gui
