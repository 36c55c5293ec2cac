#pragma once

#include <string>

#include "gui/rows/row_map.h"

namespace mcd::gui {

// Keys of the row maps that commands and dialogs read back from a table row.
inline constexpr const char* ROW_FILE = "file";
inline constexpr const char* ROW_SHA256 = "sha256";            // shortened for the column
inline constexpr const char* ROW_SHA256_FULL = "sha256_full";  // the whole hash, or a website row's address
inline constexpr const char* ROW_SOURCE = "source";
inline constexpr const char* ROW_STATE_PATH = "state_path";
inline constexpr const char* ROW_ENGINE = "engine";

// The key of the record a result row stands for: the full hash, else the short one; "" without either.
std::string row_record_key(const RowMap& row);

}  // namespace mcd::gui
