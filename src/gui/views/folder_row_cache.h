#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "gui/rows/record_changes.h"
#include "gui/rows/result_rows.h"
#include "gui/rows/retired_entries.h"

namespace mcd::gui {

// The folder table's rows, as folder_result_rows builds them, kept per record between redraws: a record
// whose visible facts did not change keeps its row, so a redraw during a run of 20,000 files builds only
// the rows of the records that arrived since the last one (their detections, findings text and paths are
// what makes a row expensive). While the pump's change journal vouches for the list, only the positions
// it wrote are looked at and the order is kept by moving just the changed rows; otherwise every record is
// compared with its kept row and the order is sorted anew. A kept row is handed out with the same pointer,
// which tells the table that it did not change. The positions a call's budget did not reach are noted and
// the next call starts with them, so that slices of a large list never go through all of it again.
//
// The rows of records that left the list (all of them when a new run empties it) are not freed at once:
// freeing 20,000 rows takes about a tenth of a second. They wait aside and each call frees at most
// RELEASE_SLICE of them, so that the caller can spread the rest over steps of its own (release_retired).
class FolderRowCache {
  public:
    static constexpr std::size_t UNLIMITED = std::numeric_limits<std::size_t>::max();
    static constexpr std::size_t RELEASE_SLICE = 2000;

    // At most `budget` records are looked at (while the journal vouches for the list; otherwise at most
    // `budget` rows built anew): a record past that keeps its earlier row, or is left out while it has
    // none yet, and complete() is false until later calls have looked at all of them.
    SharedRows rows(const ResultState& state, bool only_pending_uploads, std::size_t budget = UNLIMITED);
    std::size_t rebuilt_last() const { return rebuilt_last_; }
    bool complete() const { return pending_.empty(); }
    // Whether the last call went through the journal's positions only.
    bool took_changes_last() const { return took_changes_last_; }
    // Frees at most RELEASE_SLICE of the rows put aside, the oldest first.
    void release_retired();
    // Whether rows put aside still wait to be freed.
    bool releasing() const { return !retired_.empty(); }

  private:
    struct Entry {
        std::string fingerprint;
        SharedRow row;
        core::DisplayKey key;      // the name: the case-folded full path
        std::size_t position = 0;  // of the record that stands for the key
        bool seen = false;         // marks entries during a walk; false between calls
    };

    // Builds the record's row; false when it shows the same as the kept one, which then stays.
    bool take_record(Entry& entry, const core::FolderFileResult& record, const ResultState& state,
                     std::string fingerprint);
    void walk_all(const ResultState& state, std::size_t budget);
    bool walk_changes(const ResultState& state, std::span<const std::size_t> positions, std::size_t budget);
    SharedRows shown(const ResultState& state, bool only_pending_uploads) const;
    // Takes the entries out of the map into the ones waiting to be freed.
    void retire_all();
    void retire_unused();

    using Entries = std::unordered_map<std::string, Entry>;
    Entries entries_;
    RetiredEntries<Entries> retired_;  // taken out of entries_, freed a slice at a time
    std::vector<Entry*> order_;        // every entry with a row, in the table's order
    std::optional<std::filesystem::path> folder_;
    RecordChanges::Cursor cursor_;
    std::vector<std::size_t> pending_;  // positions a budget left for the next call, in the list's order
    std::size_t rebuilt_last_ = 0;
    bool took_changes_last_ = false;
};

}  // namespace mcd::gui
