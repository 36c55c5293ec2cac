#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <iterator>
#include <utility>

namespace mcd::gui {

// Entries of a cache's map that are no longer needed, waiting to be freed a slice at a time: freeing the
// rows or matrix lines of 20,000 records at once held the window's thread for 12–30 ms, and even taking
// that many nodes out of a map one by one took 12 ms. So when most of a map goes, the few that stay move
// into a new map and the old one is set aside whole.
template <typename Map>
class RetiredEntries {
  public:
    // Sets every entry aside; the map is empty afterwards.
    void take_all(Map& entries) {
        if (!entries.empty()) {
            maps_.push_back(std::move(entries));
            entries = Map();
        }
    }

    // Sets aside the entries for which `keep` is false.
    template <typename Keep>
    void take_unkept(Map& entries, Keep keep) {
        const auto kept = static_cast<std::size_t>(std::count_if(
            entries.begin(), entries.end(), [&](const auto& item) { return keep(item.second); }));
        if (kept == entries.size()) {
            return;
        }
        if (kept < entries.size() / 2) {
            Map staying;
            staying.reserve(kept);
            for (auto at = entries.begin(); at != entries.end();) {
                const auto next = std::next(at);
                if (keep(at->second)) {
                    staying.insert(entries.extract(at));
                }
                at = next;
            }
            take_all(entries);
            entries = std::move(staying);
            return;
        }
        for (auto at = entries.begin(); at != entries.end();) {
            const auto next = std::next(at);
            if (!keep(at->second)) {
                nodes_.push_back(entries.extract(at));
            }
            at = next;
        }
    }

    // Frees at most `slice` entries, the oldest first.
    void release(std::size_t slice) {
        std::size_t count = std::min(nodes_.size(), slice);
        nodes_.erase(nodes_.begin(), nodes_.begin() + static_cast<std::ptrdiff_t>(count));
        while (count < slice && !maps_.empty()) {
            Map& entries = maps_.front();
            for (; count < slice && !entries.empty(); ++count) {
                entries.erase(entries.begin());
            }
            if (entries.empty()) {
                maps_.pop_front();
            }
        }
    }

    bool empty() const { return nodes_.empty() && maps_.empty(); }

  private:
    std::deque<typename Map::node_type> nodes_;
    std::deque<Map> maps_;
};

}  // namespace mcd::gui
