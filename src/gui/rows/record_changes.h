#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mcd::gui {

// The positions a reader goes through: those an earlier call of its budget left, then those written
// since, each once and in the list's order.
inline std::vector<std::size_t> positions_to_visit(std::vector<std::size_t> left,
                                                   std::span<const std::size_t> written) {
    left.insert(left.end(), written.begin(), written.end());
    std::sort(left.begin(), left.end());
    left.erase(std::unique(left.begin(), left.end()), left.end());
    return left;
}

// Which positions of a record list were written since a reader last looked. The pump notes every record
// it merges; a view that redraws during a run goes through the noted positions only instead of comparing
// all 20,000 records with what it showed before.
//
// The journal trusts only what it saw: a reader gets positions when the list is still the one of the
// last note or restart (same storage, same length) and the reader's cursor belongs to the current epoch. A
// list replaced or emptied by anyone else, or rebuilt by the pump's index, gives the reader nothing to go on,
// and it goes through the whole list once.
class RecordChanges {
  public:
    struct Cursor {
        std::uint64_t epoch = 0;  // 0: the reader has not gone through the list yet
        std::size_t read = 0;     // how many noted positions the reader has taken
    };

    // The record at `position` of `list` was written (taken in place or added at the end).
    template <typename Record>
    void note(std::size_t position, const std::vector<Record>& list) {
        positions_.push_back(position);
        data_ = list.data();
        size_ = list.size();
    }

    // The list was rebuilt or replaced as a whole and now stands as `list`: every reader goes through all
    // of it once, and from then on only through what is noted. A reader that went through only part of it
    // (a large restored run shown in slices) can go on where it stopped instead of starting again.
    template <typename Record>
    void restart(const std::vector<Record>& list) {
        ++epoch_;
        positions_.clear();
        data_ = list.data();
        size_ = list.size();
    }

    // The positions written since the reader's cursor, oldest first and possibly repeated, or nothing when
    // the reader must go through the whole list. Either way the cursor then stands at the present.
    template <typename Record>
    std::optional<std::span<const std::size_t>> since(Cursor& cursor, const std::vector<Record>& list) const {
        const bool known = cursor.epoch == epoch_ && list.data() == data_ && list.size() == size_ &&
                           cursor.read <= positions_.size();
        const std::size_t from = cursor.read;
        cursor.epoch = epoch_;
        cursor.read = positions_.size();
        if (!known) {
            return std::nullopt;
        }
        return std::span<const std::size_t>(positions_).subspan(from);
    }

    // Whether the journal stands for `list` as it is: a reader's next call gets positions for it, so a
    // reader may leave part of the list for that call.
    template <typename Record>
    bool tracks(const std::vector<Record>& list) const {
        return list.data() == data_ && list.size() == size_;
    }

  private:
    std::uint64_t epoch_ = 1;
    std::vector<std::size_t> positions_;
    const void* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace mcd::gui
