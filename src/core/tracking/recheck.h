#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/service/progress.h"
#include "core/support/time_text.h"
#include "core/tracking/report_tracker.h"

namespace mcd::core {

class VirusTotalClient;

// The requests one recheck may spend unless the user names another number.
inline constexpr std::size_t DEFAULT_RECHECK_BUDGET = 20;
inline constexpr const char* RECHECK_CANCELLED = "Nachprüfung wurde abgebrochen.";

// What a recheck did for one file.
struct RecheckOutcome {
    enum class Action { report, reanalysis, error };
    std::string sha256;
    std::string display_name;
    Action action = Action::report;
    std::vector<TrackingChange> changes;      // the events the answer caused
    std::vector<std::string> still_detected;  // open entries the answer still shows detecting
    std::string error;
};

struct RecheckResult {
    std::size_t due = 0;  // files due before the recheck
    std::size_t budget = 0;
    std::size_t requests = 0;  // requests sent
    std::vector<RecheckOutcome> outcomes;
    std::optional<support::TimePoint> next_due;  // the earliest due point still to come afterwards

    std::size_t change_count() const;
    // The summary sentence: nothing due (and when the next recheck is due), or how many files were looked
    // at and how many wait for the next recheck.
    std::string message() const;
};

struct RecheckOptions {
    std::size_t budget = DEFAULT_RECHECK_BUDGET;
    ProgressCallback progress;
    std::function<void(const RecheckOutcome&)> on_outcome;  // after each file, as soon as it is saved
};

// Asks the service about the files whose sent reports are due, most overdue first, one request each and
// at most `budget` in all: the file's report, or a reanalysis where the service's last analysis is older
// than the sending (its result is read at the next recheck). Every answer is in the tracker before the
// next request goes out. The daily limit, a refused key and a stop end the recheck with their error;
// other failures are one file's outcome. Nothing due sends nothing.
RecheckResult run_recheck(VirusTotalClient& client, ReportTracker& tracker, const RecheckOptions& options,
                          const std::stop_token& stop = {});

// One German line per outcome, as the command line prints it.
std::string outcome_line(const RecheckOutcome& outcome);

// "bereinigt (Analyse vom 07.01.2027, 08:00)" and the like: one tracked change in words.
std::string change_text(const TrackingChange& change);

}  // namespace mcd::core
