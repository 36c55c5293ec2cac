#pragma once

#include <optional>
#include <string>

#include "core/service/errors.h"

namespace mcd::core {

// How many files in a row may fail for want of the service before a run stops.
inline constexpr int OUTAGE_FILES_IN_A_ROW = 3;

// A run stopped because the service stayed unreachable. The run is saved and resumable; `last_problem`
// is the last file's error text (shown by the window and logged), `files_failed` the failures in a row.
class VirusTotalOutage : public VirusTotalError {
  public:
    VirusTotalOutage(int files_failed, std::string last_problem);

    int files_failed;
    std::string last_problem;
};

// Whether a failure that outlasted all retries speaks of the service being away: no answer at all
// (connection refused, dropped, timed out) or a server error (5xx). Quota answers, client errors, failed
// analyses and cancellations do not count.
bool is_outage_error(const VirusTotalError& error);

// Counts the files of one run whose service request failed for want of the service, in a row. Any file
// that got an answer from the service (a report, "unknown", a client error) starts the count afresh. A
// refused key (401, 403) stops the run at the first file: it is saved and resumable like an outage, and the
// stop is the refusal itself, so the caller names the key.
class OutageWatch {
  public:
    void reset() { in_a_row_ = 0; }
    void answered() { in_a_row_ = 0; }
    // Counts the failure when it is one of the service's absence, else starts afresh. True when the run
    // must stop now (OUTAGE_FILES_IN_A_ROW reached, or a refused key); the caller saves its state and
    // calls stop().
    bool failed(const VirusTotalError& error);
    // Raises the stop for a failure `failed` called the last one allowed: VirusTotalOutage, or the
    // refusal of the key as it came.
    [[noreturn]] void stop(const VirusTotalError& error) const;

  private:
    int in_a_row_ = 0;
};

}  // namespace mcd::core
