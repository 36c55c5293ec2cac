#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>

#include "core/folder_workflow/run_records.h"
#include "core/service/progress.h"
#include "core/support/clock.h"
#include "core/support/time_text.h"
#include "core/website_workflow/run_records.h"
#include "gui/state/app_state.h"
#include "gui/state/event_pump.h"
#include "gui/state/event_queue.h"
#include "gui/state/job_control.h"
#include "gui/state/request_plan.h"
#include "gui/state/worker.h"

namespace mcd::core {
class VirusTotalClient;
}

namespace mcd::gui {

inline constexpr const char* CANCEL_REQUESTED_STATUS = "Abbruch angefordert";
inline constexpr const char* CANCEL_REQUESTED_ACTIVITY =
    "Abbruch angefordert; aktueller API-Aufruf wird beendet.";
inline constexpr std::chrono::milliseconds CLOSE_WAIT{2000};

// The window's background work: the busy flag, the event queue, the worker and its stop source, the
// start time and the pump. Lives on the window's thread; only the callbacks it hands out run elsewhere.
class WorkController : public JobControl {
  public:
    WorkController(AppState& state, PumpHost& host, support::Clock& clock = support::real_clock());
    support::Clock& clock() const { return clock_; }
    // Requests the stop and joins the worker (call close() first to bound the wait).
    ~WorkController() override;
    WorkController(const WorkController&) = delete;
    WorkController& operator=(const WorkController&) = delete;

    // Starts `work` on the worker unless one runs (then nothing happens, without a message). `work` takes
    // the job's std::stop_token or nothing and returns a result (or nothing); `success` takes that result
    // and runs on the window's thread from the pump. `label` becomes the run status and an activity line.
    template <typename Work, typename Success>
    void start_worker(std::string label, Work work, Success success);
    // For the next job only: what a user's stop of it leaves behind, said after its cancellation text
    // (a resumable run: its saved state). Without it a stop says just the cancellation text.
    void set_stop_notice(std::string notice) { next_stop_notice_ = std::move(notice); }
    // For the next job only: the status a user's stop of it leaves, instead of the cancellation text.
    void set_stopped_status(std::string status) { next_stopped_status_ = std::move(status); }
    const std::string& stopped_status() const { return stopped_status_; }
    // For the next job only: the view its status and progress belong to (AppState::job_view). Without it
    // every view shows them.
    void set_job_view(std::string view) { next_job_view_ = std::move(view); }
    // A plan of the requests a run sends through `client`, for its forecast (RequestPlan).
    static std::shared_ptr<RequestPlan> plan_requests(const core::VirusTotalClient& client);
    // For the next job only: it is a paced run whose remaining time follows `plan`.
    void set_request_plan(std::shared_ptr<RequestPlan> plan) { next_request_plan_ = std::move(plan); }
    // The running job's plan, if it has one.
    const RequestPlan* request_plan() const { return request_plan_.get(); }
    // The running job's stop notice ("" without one).
    const std::string& stop_notice() const { return stop_notice_; }

    // The pump's tick; the window's 100 ms timer calls it.
    TickStats tick() { return pump_.tick(); }
    EventPump& pump() { return pump_; }

    // Cancel command: idle, the status goes back to "Bereit"; busy, the job's stop is requested.
    void cancel() override;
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

    // The pump calls it when it applies a job's final event: the controller is free for the next job.
    void finish_job();

  private:
    using BoundSuccess = std::function<void()>;
    void start_job(std::string label, std::function<BoundSuccess(std::stop_token)> job);

    AppState& state_;
    PumpHost& host_;
    support::Clock& clock_;
    std::shared_ptr<EventQueue> queue_ = std::make_shared<EventQueue>();
    std::shared_ptr<std::atomic<int>> progress_copy_ = std::make_shared<std::atomic<int>>(0);
    std::string next_stop_notice_;
    std::string next_job_view_;
    std::string next_stopped_status_;
    std::shared_ptr<RequestPlan> next_request_plan_;
    std::shared_ptr<RequestPlan> request_plan_;
    std::string stopped_status_;
    std::string stop_notice_;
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
