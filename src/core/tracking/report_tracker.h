#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/service/models.h"
#include "core/support/clock.h"
#include "core/tracking/tracked_entry.h"

namespace mcd::core {

// A request about the tracker that cannot be met (an unknown file or engine, an unknown channel); the
// text is a German sentence for the user.
class TrackingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One event the tracker recorded, as a run or a recheck reports it.
struct TrackingChange {
    std::string sha256;
    std::string display_name;
    std::string engine;
    std::string kind;
    std::optional<long long> last_analysis_date;
};

// A file whose sent reports are due for a recheck.
struct DueRecheck {
    std::string sha256;
    std::string display_name;
    double overdue_seconds = 0;        // since the earliest due point not yet served
    bool reanalyze = false;            // the service's last analysis is older than the sending
    std::vector<std::string> engines;  // the open entries of the file
};

// How many days after "gesendet" a sent report is looked at again: these, then every 30 days while the
// file is still detected.
inline constexpr std::array<int, 5> RECHECK_DAYS = {1, 3, 7, 14, 30};
inline constexpr int RECHECK_REPEAT_DAYS = 30;

// What became of every detection of the user's files: `report-tracking.json` in the data folder, one
// entry per file × engine with its dated events. Every answer of the service updates it (observe), the
// user says what was sent (mark_sent), and rechecks follow the sent reports within a small budget.
//
// The file is the one truth; a parsed copy is read again when the file changed on disk. Safe to use from
// several threads (the window's worker observes while its views read).
class ReportTracker {
  public:
    // Default path: report-tracking.json in the data folder.
    explicit ReportTracker(std::filesystem::path path = {}, support::Clock* clock = nullptr);

    const std::filesystem::path& path() const { return path_; }

    // Reads one answer of the service: new detections become "erkannt", tracked engines that no longer
    // detect the file "bereinigt", cleared ones that detect again "erneut erkannt", and sent ones still
    // detected 14 days after the sending "keine Reaktion". An answer older than one already read (by its
    // analysis date) changes no state. Files without any detection stay out of the file.
    std::vector<TrackingChange> observe(const FileReport& report);

    // The local name and places of a tracked file (nothing happens for a file the tracker does not know).
    void note_file(const std::string& sha256, const std::string& display_name,
                   const std::vector<std::string>& paths);
    // The same for a file of a single-file command: its name and path.
    void note_file(const LocalFileInfo& local_file);

    // A report text or draft was prepared for this detection: "vorbereitet" unless it went further.
    // Detections the tracker has not seen yet are taken in first; a verdict without detection is ignored.
    std::vector<TrackingChange> mark_prepared(const LocalFileInfo& local_file, const EngineResult& detection);

    // The user sent the report: "gesendet" with the channel (one of SEND_CHANNELS; empty gives the
    // first), an optional ticket number and note, dated `sent_at` (now without it; a report sent earlier
    // is due for its rechecks counted from then). Raises TrackingError for an unknown file or engine and
    // for a sending in the future.
    TrackedEntry mark_sent(const std::string& sha256, const std::string& engine, const std::string& channel,
                           const std::string& ticket = {}, const std::string& note = {},
                           std::optional<support::TimePoint> sent_at = std::nullopt);

    // A recheck asked for a reanalysis of the file; the next recheck reads the result.
    void note_reanalysis(const std::string& sha256);

    std::vector<TrackedFile> files();
    std::optional<TrackedFile> file(const std::string& sha256);
    std::vector<TrackedEntry> entries();

    // Files with an open entry whose next due point has passed, most overdue first.
    std::vector<DueRecheck> due_rechecks();
    // The earliest due point still to come, for "nothing due".
    std::optional<support::TimePoint> next_due();

  private:
    Json& load();
    void write();
    std::string now_text() const;

    std::filesystem::path path_;
    support::Clock* clock_;
    std::mutex mutex_;
    Json data_;
    bool loaded_ = false;
    std::optional<std::pair<std::uintmax_t, std::filesystem::file_time_type>> stamp_;
    bool damaged_ = false;  // the file did not parse: it is kept beside before it is replaced
};

// The channel as written in the tracker for what the user typed (any letter case); nothing when it is no
// channel.
std::optional<std::string> send_channel(std::string_view text);

// The function the API client calls with every report it received (VirusTotalClientOptions::on_report):
// it updates the tracker. A tracker that cannot be written is logged; the answer itself stands.
std::function<void(const FileReport&)> tracking_observer(std::shared_ptr<ReportTracker> tracker);

// Marks "vorbereitet" in the data folder's tracker after a text or draft was written; a tracker that
// cannot be written is logged, the text stands.
void note_prepared_report(const LocalFileInfo& local_file, const EngineResult& detection);

}  // namespace mcd::core
