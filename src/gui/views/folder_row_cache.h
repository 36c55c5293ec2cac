#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

#include "gui/rows/result_rows.h"

namespace mcd::gui {

// The folder table's rows, as folder_result_rows builds them, kept per record between redraws: a record
// whose visible facts did not change keeps its row, so a redraw during a run of 20,000 files builds only
// the rows of the records that arrived since the last one (their detections, findings text and paths are
// what makes a row expensive). The order is worked out anew from the kept sort keys each time.
class FolderRowCache {
  public:
    RowList rows(const ResultState& state, bool only_pending_uploads);
    std::size_t rebuilt_last() const { return rebuilt_last_; }

  private:
    struct Entry {
        std::string fingerprint;
        RowMap row;
        int rank = 0;
        std::size_t detections = 0;
        std::string name;  // case-folded full path
        bool seen = false;
    };

    std::unordered_map<std::string, Entry> entries_;
    std::optional<std::filesystem::path> folder_;
    std::size_t rebuilt_last_ = 0;
};

}  // namespace mcd::gui
