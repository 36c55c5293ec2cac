#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "core/folder_workflow/runner.h"
#include "core/service/progress.h"
#include "core/service/vt_client.h"
#include "core/support/clock.h"
#include "core/website_workflow/runner.h"
#include "gui/rows/record_changes.h"
#include "gui/state/app_state.h"
#include "gui/state/event_queue.h"
#include "gui/state/worker.h"

namespace mcd::gui {

inline constexpr const char* ERROR_RUN_STATUS = "Fehler";
inline constexpr const char* CANCEL_REQUESTED_STATUS = "Abbruch angefordert";
inline constexpr const char* CANCEL_REQUESTED_ACTIVITY =
    "Abbruch angefordert; aktueller API-Aufruf wird beendet.";
inline constexpr std::chrono::milliseconds PUMP_INTERVAL{100};
inline constexpr std::chrono::milliseconds CLOSE_WAIT{2000};

enum class RecordView { folder, website, both };

// What the pump needs of the window. Every call comes on the window's thread.
class PumpHost {
  public:
    virtual ~PumpHost() = default;
    // Redraws the shown view and the window's own status texts.
    virtual void refresh_views() = 0;
    // Redraws the folder or the website view, and only when it is the shown view.
    virtual void refresh_record_view(RecordView which) = 0;
    // The status bar text.
    virtual void show_status(const std::string& text) = 0;
    // A modal error box; it may run a nested event loop.
    virtual void show_error(const std::string& title, const std::string& text) = 0;
    // The folder and website run controls go back to "not running".
    virtual void release_run_controls() = 0;
    // Runs a command's success operation. The window may wrap it; by default it is just called.
    virtual void run_success(const std::function<void()>& operation) { operation(); }
};

// Merges records into a list keyed by SHA-256 (website records without one: by source address) through
// an index, so a record costs O(1) instead of rebuilding the list. A known key keeps its position and
// takes the new record; a new key goes to the end. When the list was replaced behind the index's back
// (its length, storage or end keys changed), the index is rebuilt from it first; duplicate keys already
// in the list collapse into the first position with the later record, as a full rebuild would do. Every
// write is noted in `changes`, a rebuild restarts it.
template <typename Record>
class RecordIndex {
  public:
    void merge(std::vector<Record>& list, Record record, RecordChanges& changes);
    void invalidate() { valid_ = false; }

  private:
    bool matches(const std::vector<Record>& list) const;
    void rebuild(std::vector<Record>& list);
    void remember(const std::vector<Record>& list);

    bool valid_ = false;
    std::unordered_map<std::string, std::size_t> positions_;
    const Record* data_ = nullptr;
    std::size_t size_ = 0;
    std::string front_key_;
    std::string back_key_;
};

std::string record_key(const core::FolderFileResult& record);
std::string record_key(const core::WebsiteFileResult& record);

class WorkController;

// What one tick did; the benchmark and the tests read it.
struct TickStats {
    std::size_t events = 0;     // events applied
    std::size_t refreshes = 0;  // redraws the pump asked of the host (full or record view)
    bool skipped = false;       // closing, or called again from inside a tick
};

// Drains the event queue on the window's thread. Each tick takes every queued event and applies them in
// order; progress and record events only mark what needs a redraw, and the marks are turned into one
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

    WorkController& work_;
    AppState& state_;
    PumpHost& host_;
    support::Clock& clock_;
    bool in_tick_ = false;
    RecordIndex<core::FolderFileResult> folder_index_;
    RecordIndex<core::WebsiteFileResult> website_index_;
};

// The window's background work: the busy flag, the event queue, the worker and its stop source, the
// start time and the pump. Lives on the window's thread; only the callbacks it hands out run elsewhere.
class WorkController {
  public:
    WorkController(AppState& state, PumpHost& host, support::Clock& clock = support::real_clock());
    // Requests the stop and joins the worker (call close() first to bound the wait).
    ~WorkController();
    WorkController(const WorkController&) = delete;
    WorkController& operator=(const WorkController&) = delete;

    // Starts `work` on the worker unless one runs (then nothing happens, without a message). `work` takes
    // the job's std::stop_token or nothing and returns a result (or nothing); `success` takes that result
    // and runs on the window's thread from the pump. `label` becomes the run status and an activity line.
    template <typename Work, typename Success>
    void start_worker(std::string label, Work work, Success success);

    // The pump's tick; the window's 100 ms timer calls it.
    TickStats tick() { return pump_.tick(); }
    EventPump& pump() { return pump_; }

    // Cancel command: idle, the status goes back to "Bereit"; busy, the job's stop is requested.
    void cancel();
    // Closing: the pump stops for good, the job's stop is requested, the client (when given) ends its
    // transfer in flight, and the worker is waited for at most `timeout`. True when no job runs any longer;
    // false means the caller should flush the logs and end the process (end_process_now).
    bool close(core::VirusTotalClient* client, std::chrono::milliseconds timeout = CLOSE_WAIT);

    bool busy() const { return busy_; }
    bool closing() const { return closing_; }
    std::optional<support::TimePoint> start_time() const { return start_time_; }
    // The current job's stop token.
    std::stop_token stop_token() const { return worker_.stop_token(); }

    // Sets `progress` and the atomic copy that the client's callback reads on the worker.
    void set_progress(int percent);
    // Adds the line to the activity log and shows the message in the status bar.
    void add_activity(const std::string& message);

    // Callbacks for the core operations; each only posts an event and may be called from any thread.
    core::ProgressCallback progress_callback() const;
    core::FolderRecordCallback folder_record_callback() const;
    core::WebsiteRecordCallback website_record_callback() const;
    // The client's own messages: stage "api" with the current percent.
    core::ProgressText api_progress_callback() const;
    void post(Event event) const { queue_->push(std::move(event)); }
    EventQueue& queue() const { return *queue_; }

  private:
    friend class EventPump;
    using BoundSuccess = std::function<void()>;
    void start_job(std::string label, std::function<BoundSuccess(std::stop_token)> job);
    void finish_job();

    AppState& state_;
    PumpHost& host_;
    support::Clock& clock_;
    std::shared_ptr<EventQueue> queue_ = std::make_shared<EventQueue>();
    std::shared_ptr<std::atomic<int>> progress_copy_ = std::make_shared<std::atomic<int>>(0);
    bool busy_ = false;
    bool closing_ = false;
    std::optional<support::TimePoint> start_time_;
    BackgroundWork worker_;
    EventPump pump_;
};

template <typename Work, typename Success>
void WorkController::start_worker(std::string label, Work work, Success success) {
    start_job(
        std::move(label),
        [work = std::move(work), success = std::move(success)](std::stop_token stop) mutable -> BoundSuccess {
            auto call = [&]() -> decltype(auto) {
                if constexpr (std::is_invocable_v<Work&, std::stop_token>) {
                    return work(stop);
                } else {
                    return work();
                }
            };
            using Result = std::decay_t<decltype(call())>;
            if constexpr (std::is_void_v<Result>) {
                call();
                return [success]() mutable { success(); };
            } else {
                auto result = std::make_shared<Result>(call());
                return [success, result]() mutable { success(std::move(*result)); };
            }
        });
}

}  // namespace mcd::gui
