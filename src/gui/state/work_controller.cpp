#include <exception>
#include <string>
#include <utility>

#include "core/service/vt_client.h"
#include "core/support/logging.h"
#include "gui/state/activity.h"
#include "gui/state/progress_timing.h"
#include "gui/state/work_controller.h"

namespace mcd::gui {

namespace {

std::string error_text(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return caught.what();
    } catch (...) {
        return "Unbekannter Fehler";
    }
}

}  // namespace

WorkController::WorkController(AppState& state, PumpHost& host, support::Clock& clock)
    : state_(state), host_(host), clock_(clock), pump_(*this, state, host, clock) {
    progress_copy_->store(state_.progress);
}

WorkController::~WorkController() {
    closing_ = true;
    worker_.request_stop();
}

void WorkController::start_job(std::string label, std::function<BoundSuccess(std::stop_token)> job) {
    if (busy_ || closing_) {
        next_stop_notice_.clear();
        next_job_view_.clear();
        next_stopped_status_.clear();
        next_request_plan_.reset();
        return;
    }
    // The previous job posted its last event before it returned; its thread is at most just ending.
    if (worker_.running()) {
        worker_.wait_for(std::chrono::milliseconds(500));
    }
    busy_ = true;
    stop_notice_ = std::exchange(next_stop_notice_, std::string());
    state_.job_view = std::exchange(next_job_view_, std::string());
    stopped_status_ = std::exchange(next_stopped_status_, std::string());
    request_plan_ = std::exchange(next_request_plan_, nullptr);
    start_time_ = clock_.now();
    state_.run_status = label;
    set_progress(1);
    state_.progress_eta = TIMING_UNKNOWN;
    state_.progress_end_time = TIMING_UNKNOWN;
    add_activity(label);
    host_.refresh_views();
    const bool started = worker_.start([queue = queue_, job = std::move(job)](std::stop_token stop) {
        try {
            queue->push(SuccessEvent{job(std::move(stop))});
        } catch (...) {
            auto error = std::current_exception();
            queue->push(ErrorEvent{error_text(error), error, support::current_call_stack()});
        }
    });
    if (!started) {
        // Only when the last job's thread did not end after posting its final event: report it as a failure.
        queue_->push(ErrorEvent{"Der vorige Arbeitsvorgang läuft noch.", nullptr, {}});
    }
}

void WorkController::finish_job() {
    busy_ = false;
    start_time_.reset();
    request_plan_.reset();
}

std::shared_ptr<RequestPlan> WorkController::plan_requests(const core::VirusTotalClient& client) {
    return std::make_shared<RequestPlan>([&client] { return client.requests_counted(); },
                                         client.min_interval());
}

void WorkController::cancel() {
    if (!busy_) {
        state_.run_status = RUN_STATUS_READY;
        host_.refresh_views();
        return;
    }
    worker_.request_stop();
    add_activity(CANCEL_REQUESTED_ACTIVITY);
    state_.run_status = CANCEL_REQUESTED_STATUS;
    host_.refresh_views();
}

bool WorkController::close(core::VirusTotalClient* client, std::chrono::milliseconds timeout) {
    closing_ = true;
    worker_.request_stop();
    if (client != nullptr) {
        client->close();
    }
    return worker_.wait_for(timeout);
}

void WorkController::set_progress(int percent) {
    state_.progress = percent;
    progress_copy_->store(percent, std::memory_order_relaxed);
}

void WorkController::add_activity(const std::string& message) {
    gui::add_activity(state_, message, clock_.now());
    host_.show_status(message);
}

core::ProgressCallback WorkController::progress_callback() const {
    return [queue = queue_](const std::string& stage, const std::string& message, int percent) {
        queue->push(ProgressEvent{stage, message, percent});
    };
}

core::FolderRecordCallback WorkController::folder_record_callback() const {
    return [queue = queue_](core::FolderFileResult record) {
        queue->push(FolderRecordEvent{std::move(record)});
    };
}

core::WebsiteRecordCallback WorkController::website_record_callback() const {
    return [queue = queue_](core::WebsiteFileResult record) {
        queue->push(WebsiteRecordEvent{std::move(record)});
    };
}

core::ProgressText WorkController::api_progress_callback() const {
    return [queue = queue_, percent = progress_copy_](const std::string& message) {
        queue->push(ProgressEvent{API_PROGRESS_STAGE, message, percent->load(std::memory_order_relaxed)});
    };
}

}  // namespace mcd::gui
