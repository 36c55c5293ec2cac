#pragma once

#include <string>
#include <vector>

#include "core/support/time_text.h"
#include "core/tracking/tracked_entry.h"
#include "gui/rows/row_map.h"

namespace mcd::gui {

// Cells of the followed reports' table besides the common row keys (file, engine, sha256, category).
inline constexpr const char* TRACK_VENDOR = "vendor";
inline constexpr const char* TRACK_STATE = "state";
inline constexpr const char* TRACK_SENT = "sent";                  // date, channel and ticket of the sending
inline constexpr const char* TRACK_DAYS_SENT = "days_sent";        // days since the sending
inline constexpr const char* TRACK_DAYS_CLEARED = "days_cleared";  // days from the sending to the clearing
inline constexpr const char* TRACK_DETECTION = "detection";        // the verdict when first seen

// One row per tracked file × engine: those that want the user's attention first ("keine Reaktion",
// "erneut erkannt"), then the ones not yet sent, the sent ones and last the cleared ones; within a state
// by file name and engine.
RowList tracking_rows(const std::vector<core::TrackedFile>& files, support::TimePoint now);

// How many entries are in each state, in the order the table sorts them.
struct StateCount {
    std::string state;
    std::size_t count = 0;
};
std::vector<StateCount> state_counts(const std::vector<core::TrackedFile>& files);

// The answers the program read for one file, as engine × day: which tracked engine detected the file and
// which did not. A day with several answers shows the last one; days are those of the service's analysis
// (of the reading where the answer carries no date).
struct Timeline {
    enum class Mark { none, detected, clean };
    std::vector<std::string> engines;      // the file's tracked engines, by name
    std::vector<std::string> days;         // "07.01.2027", oldest first
    std::vector<std::vector<Mark>> marks;  // [engine][day]
};
Timeline timeline_of(const core::TrackedFile& file);

// The cell text of a mark: "erkannt", "sauber" or empty.
const char* mark_text(Timeline::Mark mark);

}  // namespace mcd::gui
