#include "gui/commands/tracking_commands.h"

#include <QDate>

#include <chrono>
#include <exception>
#include <utility>

#include <fmt/format.h>

#include "core/setup/config.h"
#include "core/tracking/report_tracker.h"
#include "gui/commands/command_context.h"
#include "gui/dialogs/dialogs.h"
#include "gui/dialogs/mark_sent_dialog.h"
#include "gui/main_window_crash.h"
#include "gui/state/work_controller.h"
#include "gui/text.h"

namespace mcd::gui {

namespace {

constexpr const char* MARK_SENT_TITLE = "Als gesendet markieren";

std::string cell(const RowMap& row, const char* key) {
    const auto found = row.find(key);
    return found == row.end() ? std::string() : found->second;
}

// The local day of a moment, as the date field shows it.
QDate local_day(support::TimePoint moment) {
    return QDate::fromString(qs(support::format_local(moment, "%Y-%m-%d")), Qt::ISODate);
}

}  // namespace

TrackingCommands::TrackingCommands(CommandContext& context) : context_(context) {}

TrackingSnapshot TrackingCommands::tracking_snapshot() {
    TrackingSnapshot snapshot;
    snapshot.now = context_.work.clock().now();
    snapshot.recheck_message = recheck_message_;
    snapshot.recheck_lines = recheck_lines_;
    try {
        core::ReportTracker& tracker = *context_.tracker;
        snapshot.files = tracker.files();
        snapshot.due = tracker.due_rechecks().size();
        snapshot.next_due = tracker.next_due();
        std::vector<core::TrackedEntry> entries;
        for (const core::TrackedFile& file : snapshot.files) {
            entries.insert(entries.end(), file.entries.begin(), file.entries.end());
        }
        snapshot.clearing = core::median_days_to_clear(entries);
    } catch (const std::exception& error) {
        snapshot.problem =
            std::string("Die verfolgten Meldungen konnten nicht gelesen werden: ") + error.what();
    }
    return snapshot;
}

void TrackingCommands::mark_sent(const std::optional<RowMap>& row) {
    const std::string sha256 = row ? cell(*row, "sha256_full") : std::string();
    const std::string engine = row ? cell(*row, "engine") : std::string();
    if (sha256.empty() || engine.empty()) {
        context_.dialogs.information(MARK_SENT_TITLE, NO_ENTRY_MESSAGE, context_.parent());
        return;
    }
    if (dialog_ != nullptr) {
        dialog_->raise();
        return;
    }
    const QDate today = local_day(context_.work.clock().now());
    auto* dialog = new MarkSentDialog(context_.parent(), cell(*row, "file"), engine, today);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog_ = dialog;
    QObject::connect(dialog, &QDialog::finished, dialog, [this] { dialog_ = nullptr; });
    QObject::connect(dialog, &QDialog::accepted, dialog,
                     guarded(
                         [this, dialog, sha256, engine] {
                             const SentDetails details = dialog->details();
                             record_sent(sha256, engine, details.date, details.channel, details.ticket,
                                         details.note);
                         },
                         "dem Versanddialog"));
    // Modal without an event loop of its own: the pump goes on while the user fills it in.
    dialog->open();
}

bool TrackingCommands::record_sent(const std::string& sha256, const std::string& engine, const QDate& date,
                                   const std::string& channel, const std::string& ticket,
                                   const std::string& note) {
    const support::TimePoint now = context_.work.clock().now();
    // Days back from today, at the time of day of now: a sending on an earlier day is dated that day.
    const qint64 days_back = date.isValid() ? date.daysTo(local_day(now)) : 0;
    const support::TimePoint sent_at = now - std::chrono::hours(24) * days_back;
    try {
        const core::TrackedEntry entry =
            context_.tracker->mark_sent(sha256, engine, channel, ticket, note, sent_at);
        const core::TrackingEvent* sent = entry.last_sent();
        context_.add_activity(fmt::format("Meldung an {} zu {} als gesendet vermerkt ({}, {}).", entry.engine,
                                          entry.display_name.empty() ? sha256 : entry.display_name,
                                          sent != nullptr ? sent->channel : channel,
                                          support::format_local(sent_at, "%d.%m.%Y")));
    } catch (const core::TrackingError& error) {
        context_.dialogs.warning(MARK_SENT_TITLE, error.what(), context_.parent());
        return false;
    } catch (const std::exception& error) {
        context_.dialogs.error(MARK_SENT_TITLE,
                               std::string("Der Versand konnte nicht gespeichert werden: ") + error.what(),
                               context_.parent());
        return false;
    }
    context_.navigation.refresh_views();
    return true;
}

void TrackingCommands::recheck_now() {
    WorkController& work = context_.work;
    if (work.busy()) {
        context_.dialogs.information(std::string(core::APP_NAME), JOB_BUSY_MESSAGE, context_.parent());
        return;
    }
    std::shared_ptr<core::ReportTracker> tracker = context_.tracker;
    try {
        if (tracker->due_rechecks().empty()) {
            // Nothing due: nothing is sent, and no key is needed to say so.
            core::RecheckResult nothing;
            nothing.next_due = tracker->next_due();
            recheck_message_ = nothing.message();
            recheck_lines_.clear();
            context_.add_activity(recheck_message_);
            context_.navigation.refresh_views();
            return;
        }
    } catch (const std::exception& error) {
        context_.dialogs.error(
            std::string(core::APP_NAME),
            std::string("Die verfolgten Meldungen konnten nicht gelesen werden: ") + error.what(),
            context_.parent());
        return;
    }
    core::VirusTotalClient* client = context_.idle_client();
    if (client == nullptr) {
        return;
    }
    recheck_message_.clear();
    recheck_lines_.clear();
    work.set_job_view(TRACKING_VIEW);
    work.set_stopped_status(RECHECK_STOPPED);
    work.start_worker(
        RECHECK_RUNNING,
        [client, tracker, progress = work.progress_callback()](std::stop_token stop) {
            core::RecheckOptions options;
            options.budget = core::DEFAULT_RECHECK_BUDGET;
            options.progress = progress;
            // Each file's outcome becomes the status line as soon as it is saved; the bar stays.
            options.on_outcome = [progress](const core::RecheckOutcome& outcome) {
                progress("recheck", core::outcome_line(outcome), 0);
            };
            return core::run_recheck(*client, *tracker, options, stop);
        },
        [this](core::RecheckResult result) { recheck_done(std::move(result)); });
}

void TrackingCommands::recheck_done(core::RecheckResult result) {
    recheck_message_ = result.message();
    recheck_lines_.clear();
    for (const core::RecheckOutcome& outcome : result.outcomes) {
        recheck_lines_.push_back(core::outcome_line(outcome));
    }
    context_.state.run_status = RECHECK_DONE;
    context_.work.set_progress(100);
    context_.add_activity(recheck_message_);
    context_.navigation.refresh_views();
}

void TrackingCommands::cancel_recheck() {
    context_.work.cancel();
}

bool TrackingCommands::job_running() const {
    return context_.work.busy();
}

}  // namespace mcd::gui
