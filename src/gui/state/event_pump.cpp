#include "gui/state/event_pump.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <variant>

#include "core/service/errors.h"
#include "core/support/damaged_file.h"
#include "core/support/logging.h"
#include "core/support/storage_error.h"
#include "core/support/text.h"
#include "gui/state/activity.h"
#include "gui/state/progress_timing.h"
#include "gui/state/work_controller.h"

namespace mcd::gui {

namespace {

constexpr const char* ERROR_BOX_TITLE = "Merlicon-Desk";

// Clears a flag when the scope ends, also by an exception.
class FlagScope {
  public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

  private:
    bool& flag_;
};

// A user's stop, as the core raises it.
bool is_cancellation(const std::exception_ptr& error) {
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const VirusTotalCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

// A write of the program's own files that failed for a full disk or missing rights: no fault of the
// program, so it is told with the note that the run is saved, and logged as a warning.
bool is_storage_failure(const std::exception_ptr& error) {
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const support::StorageError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

EventPump::EventPump(WorkController& work, AppState& state, PumpHost& host, support::Clock& clock)
    : work_(work), state_(state), host_(host), clock_(clock) {}

void EventPump::records_replaced(RecordView which) {
    if (which != RecordView::website) {
        folder_index_.invalidate();
        state_.folder_changes.restart(state_.folder_records);
    }
    if (which != RecordView::folder) {
        website_index_.invalidate();
        state_.website_changes.restart(state_.website_records);
    }
}

void EventPump::clear_folder_records() {
    replace_folder_records({});
}

void EventPump::replace_folder_records(std::vector<core::FolderFileResult> records) {
    if (!state_.folder_records.empty()) {
        leaving_.push_back(std::move(state_.folder_records));
    }
    state_.folder_records = std::move(records);
    records_replaced(RecordView::folder);
}

std::size_t EventPump::records_to_free() const {
    std::size_t count = 0;
    for (const auto& records : leaving_) {
        count += records.size();
    }
    return count;
}

TickStats EventPump::tick() {
    TickStats stats;
    if (in_tick_ || work_.closing()) {
        stats.skipped = true;
        return stats;
    }
    const FlagScope guard(in_tick_);
    if (!leaving_.empty()) {
        auto& records = leaving_.front();
        records.resize(records.size() - std::min(records.size(), FREE_SLICE));
        if (records.empty()) {
            leaving_.pop_front();
        }
    }
    for (Event& event : work_.queue().take_all()) {
        backlog_.push_back(std::move(event));
    }
    Pending pending;
    const double started = clock_.monotonic();
    const double budget = std::chrono::duration<double>(TICK_BUDGET).count();
    while (!backlog_.empty()) {
        // A box shown by an earlier event may have ended in closing the window: drop the rest.
        if (work_.closing()) {
            backlog_.clear();
            return stats;
        }
        Event event = std::move(backlog_.front());
        backlog_.pop_front();
        apply(event, pending, stats);
        if (clock_.monotonic() - started >= budget) {
            break;
        }
    }
    stats.waiting = backlog_.size();
    tell_of_damaged_files(pending);
    flush(pending, stats);
    return stats;
}

void EventPump::tell_of_damaged_files(Pending& pending) {
    for (const support::KeptDamagedFile& kept : support::take_kept_damaged_files()) {
        const std::string message = damaged_file_notice(kept);
        add_activity(state_, message, clock_.now());
        pending.status = message;
    }
}

std::string damaged_file_notice(const support::KeptDamagedFile& kept) {
    return "Beschädigte Datei ersetzt: " + support::path_to_utf8(kept.file) + " – die alte liegt als " +
           support::path_to_utf8(kept.kept.filename()) + " daneben.";
}

void EventPump::apply(Event& event, Pending& pending, TickStats& stats) {
    ++stats.events;
    std::visit(
        [&](auto& value) {
            using Kind = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Kind, ProgressEvent>) {
                on_progress(value, pending);
            } else if constexpr (std::is_same_v<Kind, SuccessEvent>) {
                on_success(value, pending, stats);
            } else if constexpr (std::is_same_v<Kind, ErrorEvent>) {
                on_error(value, pending, stats);
            } else if constexpr (std::is_same_v<Kind, FolderRecordEvent>) {
                folder_index_.merge(state_.folder_records, std::move(value.record), state_.folder_changes);
                pending.folder = true;
            } else {
                website_index_.merge(state_.website_records, std::move(value.record), state_.website_changes);
                pending.website = true;
            }
        },
        event);
}

void EventPump::flush(Pending& pending, TickStats& stats) {
    if (pending.status) {
        host_.show_status(*pending.status);
    }
    if (pending.views) {
        // The full redraw covers the shown view, whichever it is.
        host_.refresh_views();
        ++stats.refreshes;
    } else {
        if (pending.folder) {
            host_.refresh_record_view(RecordView::folder);
            ++stats.refreshes;
        }
        if (pending.website) {
            host_.refresh_record_view(RecordView::website);
            ++stats.refreshes;
        }
    }
    pending = Pending{};
}

void EventPump::on_progress(ProgressEvent& event, Pending& pending) {
    state_.run_status = event.message;
    const auto now = clock_.now();
    // The client's pacing and quota messages say why the run waits, not how far it got: they leave the
    // bar alone. The percent they carry is the copy of when they were posted, which may be older than
    // progress events queued before them. Within a job the bar only grows: pauses report 0.
    if (event.stage != API_PROGRESS_STAGE) {
        const int percent = work_.busy() ? std::max(state_.progress, event.percent) : event.percent;
        work_.set_progress(percent);
        set_progress_timing(state_, percent, work_.start_time(), now, work_.request_plan());
    }
    add_activity(state_, event.message, now);
    pending.status = std::move(event.message);
    pending.views = true;
}

void EventPump::on_success(SuccessEvent& event, Pending& pending, TickStats& stats) {
    // What arrived before is drawn first, so a box the success operation shows sits on a current window.
    flush(pending, stats);
    work_.finish_job();
    set_progress_completed(state_, clock_.now());
    host_.release_run_controls();
    if (event.apply) {
        host_.run_success(event.apply);
    }
    // The operation may have set the percent itself.
    work_.set_progress(state_.progress);
}

void EventPump::on_stopped(ErrorEvent& event, TickStats& stats) {
    const std::string notice = work_.stop_notice();
    const std::string stopped = work_.stopped_status();
    work_.finish_job();
    host_.release_run_controls();
    state_.run_status = !stopped.empty() ? stopped
                        : notice.empty() ? event.message
                                         : event.message + " " + notice;
    state_.progress_eta = TIMING_UNKNOWN;
    state_.progress_end_time = TIMING_UNKNOWN;
    support::log_info("Arbeitsvorgang vom Benutzer beendet: " + state_.run_status);
    work_.add_activity(state_.run_status);
    host_.refresh_views();
    ++stats.refreshes;
}

void EventPump::on_error(ErrorEvent& event, Pending& pending, TickStats& stats) {
    pending = Pending{};  // the full redraw below covers everything marked so far
    if (is_cancellation(event.error)) {
        on_stopped(event, stats);
        return;
    }
    const bool storage = is_storage_failure(event.error);
    const std::string notice = work_.stop_notice();
    work_.finish_job();
    host_.release_run_controls();
    state_.run_status = ERROR_RUN_STATUS;
    work_.set_progress(0);
    state_.progress_eta = TIMING_UNKNOWN;
    state_.progress_end_time = TIMING_UNKNOWN;
    work_.add_activity("Fehler: " + event.message);
    host_.refresh_views();
    ++stats.refreshes;
    if (storage) {
        support::log_warning("Schreiben nicht möglich: " + event.message);
        host_.show_error(ERROR_BOX_TITLE, notice.empty() ? event.message : event.message + "\n\n" + notice);
        return;
    }
    std::string logged = "Arbeitsvorgang fehlgeschlagen";
    try {
        if (event.error) {
            std::rethrow_exception(event.error);
        }
        support::log(support::LogLevel::error, logged + "\n" + event.message + "\n" + event.call_stack);
    } catch (const std::exception& error) {
        support::log_exception(support::LogLevel::error, logged, error, event.call_stack);
    } catch (...) {
        support::log(support::LogLevel::error, logged + "\n" + event.message + "\n" + event.call_stack);
    }
    host_.show_error(ERROR_BOX_TITLE, event.message);
}

}  // namespace mcd::gui
