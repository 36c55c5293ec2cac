#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/actions.h"
#include "core/service/models.h"
#include "core/support/time_text.h"

namespace mcd::core {
struct RecheckResult;
struct TrackedEntry;
}  // namespace mcd::core

namespace mcd::cli {

inline constexpr std::string_view RECHECK_OPTION = "--recheck";
inline constexpr std::string_view RECHECK_HELP =
    "Gesendete Meldungen nachprüfen, die fällig sind (1, 3, 7, 14 und 30 Tage nach dem Senden, dann alle "
    "30 Tage): höchstens --budget Anfragen, die am längsten überfälligen zuerst.";
inline constexpr std::string_view MARK_SENT_OPTION = "--mark-sent";
inline constexpr std::string_view MARK_SENT_VALUE_NAME = "SHA256 ENGINE";
inline constexpr std::string_view MARK_SENT_HELP =
    "Eine Meldung an den Hersteller als gesendet eintragen; dazu passen --channel, --ticket und --note.";
inline constexpr std::string_view REPORTS_STATUS_OPTION = "--reports-status";
inline constexpr std::string_view REPORTS_STATUS_HELP =
    "Stand aller verfolgten Meldungen zeigen: Zustand, Tage seit dem Senden, Tage bis zur Bereinigung und "
    "je Hersteller der Median bis zur Bereinigung.";

// `--recheck [--budget N]`: asks the service about the due sent reports (core/tracking/recheck.h) and
// prints each file's outcome as it comes and the summary; nothing due sends nothing. Returns 0; the daily
// limit, a refused key and an interruption reach the caller as VirusTotalError.
int run_recheck_command(ActionContext& context);
core::Json recheck_payload(const core::RecheckResult& result);

// `--mark-sent SHA256 ENGINE [--channel KANAL] [--ticket TEXT] [--note TEXT]`: records the sending.
// Needs no key. Returns 0, or 2 with the reason for an unknown file, engine or channel.
int run_mark_sent_command(ActionContext& context);

// `--reports-status`: every tracked detection with its state and days, grouped by file, then the median
// days to clear per vendor. Needs no key; returns 0.
int run_reports_status_command(ActionContext& context);
core::Json reports_status_payload(const std::vector<core::TrackedEntry>& entries, support::TimePoint now);

Action recheck_action();
Action mark_sent_action();
Action reports_status_action();

}  // namespace mcd::cli
