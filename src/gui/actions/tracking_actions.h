#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/support/time_text.h"
#include "core/tracking/report_tracker.h"
#include "gui/rows/row_map.h"

namespace mcd::gui {

// What the followed reports' view shows besides the state record: the tracker as saved and what the last
// recheck did.
struct TrackingSnapshot {
    std::vector<core::TrackedFile> files;
    support::TimePoint now;
    std::size_t due = 0;                         // files due for a recheck now
    std::optional<support::TimePoint> next_due;  // the earliest due point still to come
    std::vector<core::VendorClearing> clearing;  // median days to clear per vendor
    std::string problem;                         // why the tracker could not be read (German); else empty
    std::string recheck_message;                 // the last recheck's summary, empty before the first
    std::vector<std::string> recheck_lines;      // and one line per file it looked at
};

// What the followed reports' view asks for; `row` is the selected entry row, absent when none is.
class TrackingActions {
  public:
    virtual ~TrackingActions() = default;
    virtual TrackingSnapshot tracking_snapshot() = 0;
    // Asks for the details of the sending (date, channel, ticket, note) and records it.
    virtual void mark_sent(const std::optional<RowMap>& row) = 0;
    // Asks the service about the due sent reports within the budget, on the worker.
    virtual void recheck_now() = 0;
    // Stops the running recheck at its next request.
    virtual void cancel_recheck() = 0;
    // Whether a job (of any view) runs: a recheck waits for it.
    virtual bool job_running() const = 0;
};

}  // namespace mcd::gui
