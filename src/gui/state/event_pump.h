#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/folder_workflow/run_records.h"
#include "core/support/clock.h"
#include "core/support/damaged_file.h"
#include "core/website_workflow/run_records.h"
#include "gui/state/app_state.h"
#include "gui/state/events.h"
#include "gui/state/pump_host.h"
#include "gui/state/record_index.h"

namespace mcd::gui {

inline constexpr const char* ERROR_RUN_STATUS = "Fehler";
// What a stopped folder or Windows run says after its cancellation text.
inline constexpr const char* SAVED_STOP_NOTICE =
    "Der bisherige Stand ist gespeichert; ein neuer Start bietet an, dort fortzusetzen.";
// The status a user's stop of a run leaves, said instead of the runner's cancellation text.
inline constexpr const char* FOLDER_STOPPED_STATUS =
    "Abgebrochen – Lauf gespeichert, „Ordnerlauf starten“ setzt ihn fort.";
inline constexpr const char* WINDOWS_STOPPED_STATUS =
    "Abgebrochen – Lauf gespeichert, „Windows-Prüfung starten“ setzt ihn fort.";
inline constexpr const char* WEBSITE_STOPPED_STATUS =
    "Abgebrochen – der Webseiten-Scan ist beendet; „Webseiten-Scan starten“ beginnt ihn neu, geladene "
    "Dateien "
    "kommen aus dem Cache.";
inline constexpr std::chrono::milliseconds PUMP_INTERVAL{100};
// How long one tick applies events before it leaves the rest for the next tick, so that the window stays
// responsive however fast a run posts; the redraw at the end of the tick comes on top.
inline constexpr std::chrono::milliseconds TICK_BUDGET{40};

class WorkController;

// The line that tells of a damaged file that was kept aside and replaced.
std::string damaged_file_notice(const support::KeptDamagedFile& kept);

// What one tick did; the benchmark and the tests read it.
struct TickStats {
    std::size_t events = 0;     // events applied
    std::size_t refreshes = 0;  // redraws the pump asked of the host (full or record view)
    bool skipped = false;       // closing, or called again from inside a tick
    std::size_t waiting = 0;    // events left for the next tick when the time budget ran out
};

// Drains the event queue on the window's thread. Each tick takes every queued event and applies them in
// order for at most TICK_BUDGET; what is left waits, in order, before the events queued later, for the
// next tick. Progress and record events only mark what needs a redraw, and the marks are turned into one
// redraw at the end of the tick (or before a success or error event, which then runs in order). A tick
// called from inside a tick (a modal box's nested event loop firing the timer) returns at once, and once
// closing no tick applies anything.
class EventPump {
  public:
    EventPump(WorkController& work, AppState& state, PumpHost& host, support::Clock& clock);
    TickStats tick();
    // Forgets the record indexes and restarts the change journals; for the window after it replaced a
    // record list in one go, so that no view takes the new list for the old one.
    void records_replaced(RecordView which = RecordView::both);
    // Empties the folder list, or puts `records` in its place, and lets the views see it replaced. The
    // records that leave are freed a slice per tick: freeing 20,000 of them with their reports at once
    // held the window's thread for 30 ms.
    void clear_folder_records();
    void replace_folder_records(std::vector<core::FolderFileResult> records);
    // Records that left the list and wait to be freed.
    std::size_t records_to_free() const;
    static constexpr std::size_t FREE_SLICE = 2000;

  private:
    struct Pending {
        bool views = false;
        bool folder = false;
        bool website = false;
        std::optional<std::string> status;
    };
    void apply(Event& event, Pending& pending, TickStats& stats);
    void flush(Pending& pending, TickStats& stats);
    void on_progress(ProgressEvent& event, Pending& pending);
    void on_success(SuccessEvent& event, Pending& pending, TickStats& stats);
    void on_error(ErrorEvent& event, Pending& pending, TickStats& stats);
    // A user's stop: no failure, the progress stays where it stood.
    void on_stopped(ErrorEvent& event, TickStats& stats);
    // Each file that a store kept aside as damaged (in any thread) is told once: activity log and status.
    void tell_of_damaged_files(Pending& pending);

    WorkController& work_;
    AppState& state_;
    PumpHost& host_;
    support::Clock& clock_;
    bool in_tick_ = false;
    std::deque<Event> backlog_;  // taken from the queue, not yet applied
    RecordIndex<core::FolderFileResult> folder_index_;
    RecordIndex<core::WebsiteFileResult> website_index_;
    std::deque<std::vector<core::FolderFileResult>> leaving_;  // freed from the back, FREE_SLICE a tick
};

}  // namespace mcd::gui
