#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/tracking/recheck.h"
#include "gui/actions/tracking_actions.h"

class QDate;

namespace mcd::gui {

class CommandContext;
class MarkSentDialog;

// The view key of the followed reports, which is also the owner of a recheck's status and progress.
inline constexpr const char* TRACKING_VIEW = "tracking";
inline constexpr const char* RECHECK_RUNNING = "Nachprüfung läuft";
inline constexpr const char* RECHECK_DONE = "Nachprüfung abgeschlossen";
inline constexpr const char* RECHECK_STOPPED =
    "Nachprüfung abgebrochen – bis dahin Gelesenes ist gespeichert.";
inline constexpr const char* NO_ENTRY_MESSAGE = "Bitte zuerst eine Meldung in der Liste auswählen.";
inline constexpr const char* JOB_BUSY_MESSAGE =
    "Es läuft gerade ein anderer Auftrag. Die Nachprüfung ist möglich, sobald er beendet ist.";

// The followed reports in the window: what the tracker holds, the sending the user records and the
// rechecks, which run on the worker like every job and are paced and counted like every request.
class TrackingCommands : public TrackingActions {
  public:
    explicit TrackingCommands(CommandContext& context);

    TrackingSnapshot tracking_snapshot() override;
    void mark_sent(const std::optional<RowMap>& row) override;
    void recheck_now() override;
    void cancel_recheck() override;
    bool job_running() const override;

    // Records the sending on the day `date` (today: now); false after telling the user why not.
    bool record_sent(const std::string& sha256, const std::string& engine, const QDate& date,
                     const std::string& channel, const std::string& ticket, const std::string& note);
    // The dialog of the last "Als gesendet markieren…" while it is open (tests fill it in).
    MarkSentDialog* open_dialog() const { return dialog_; }

  private:
    void recheck_done(core::RecheckResult result);

    CommandContext& context_;
    MarkSentDialog* dialog_ = nullptr;
    std::string recheck_message_;
    std::vector<std::string> recheck_lines_;
};

}  // namespace mcd::gui
