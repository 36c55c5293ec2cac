#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

#include "gui/rows/result_rows.h"

namespace mcd::gui {

// The folder table's rows, as folder_result_rows builds them, kept per record between redraws: a record
// whose visible facts did not change keeps its row, so a redraw during a run of 20,000 files builds only
// the rows of the records that arrived since the last one (their detections, findings text and paths are
// what makes a row expensive). The order is worked out anew from the kept sort keys each time. A kept row
// is handed out with the same pointer, which tells the table that it did not change.
class FolderRowCache {
  public:
    static constexpr std::size_t UNLIMITED = std::numeric_limits<std::size_t>::max();

    // At most `budget` rows are built anew: a record past that keeps its earlier row, or is left out while
    // it has none yet, and complete() is false until a later call has built them.
    SharedRows rows(const ResultState& state, bool only_pending_uploads, std::size_t budget = UNLIMITED);
    std::size_t rebuilt_last() const { return rebuilt_last_; }
    bool complete() const { return complete_; }

  private:
    struct Entry {
        std::string fingerprint;
        SharedRow row;
        int rank = 0;
        std::size_t detections = 0;
        std::string name;  // case-folded full path
        bool seen = false;
    };

    std::unordered_map<std::string, Entry> entries_;
    std::optional<std::filesystem::path> folder_;
    std::size_t rebuilt_last_ = 0;
    bool complete_ = true;
};

}  // namespace mcd::gui
