#include "cli/tracking_commands.h"

#include <algorithm>
#include <map>
#include <ostream>

#include "cli/output.h"
#include "core/service/vt_client.h"
#include "core/support/clock.h"
#include "core/tracking/recheck.h"
#include "core/tracking/report_tracker.h"

namespace mcd::cli {

namespace {

support::TimePoint now_of(const ActionContext& context) {
    return (context.clock() != nullptr ? *context.clock() : support::real_clock()).now();
}

std::string action_word(core::RecheckOutcome::Action action) {
    switch (action) {
        case core::RecheckOutcome::Action::reanalysis:
            return "reanalysis";
        case core::RecheckOutcome::Action::error:
            return "error";
        case core::RecheckOutcome::Action::report:
            break;
    }
    return "report";
}

core::Json number_or_null(const std::optional<double>& value) {
    if (!value) {
        return nullptr;
    }
    return std::round(*value * 10.0) / 10.0;
}

// "heute", "vor 1 Tag", "vor 3 Tagen"
std::string days_ago(double days) {
    const auto whole = static_cast<long long>(days);
    if (whole == 0) {
        return "heute";
    }
    return whole == 1 ? "vor 1 Tag" : "vor " + std::to_string(whole) + " Tagen";
}

std::string days_count(double days) {
    return core::days_text(days) + (core::days_text(days) == "1" ? " Tag" : " Tagen");
}

std::string entry_line(const core::TrackedEntry& entry, support::TimePoint now) {
    std::string text = "  " + entry.engine;
    if (!entry.vendor.empty() && entry.vendor != entry.engine) {
        text += " (" + entry.vendor + ")";
    }
    const std::string state = entry.state();
    text += ": " + state;
    if (const core::TrackingEvent* sent = entry.last_sent()) {
        text += (state == core::EVENT_SENT ? " " : ", gesendet ") +
                days_ago(entry.days_since_sent(now).value_or(0)) + " per " + sent->channel;
        if (!sent->ticket.empty()) {
            text += ", Ticket " + sent->ticket;
        }
    } else if (state != core::EVENT_CLEARED) {
        text += ", noch nicht gesendet";
    }
    if (const auto days = entry.days_to_clear()) {
        text += ", bereinigt nach " + days_count(*days);
    }
    if (!entry.first_detection.empty()) {
        text += " – " + entry.first_detection;
    }
    return text;
}

}  // namespace

core::Json recheck_payload(const core::RecheckResult& result) {
    core::Json results = core::Json::array();
    for (const core::RecheckOutcome& outcome : result.outcomes) {
        core::Json changes = core::Json::array();
        for (const core::TrackingChange& change : outcome.changes) {
            core::Json item = core::Json::object();
            item["engine"] = change.engine;
            item["event"] = change.kind;
            item["last_analysis_date"] =
                change.last_analysis_date ? core::Json(*change.last_analysis_date) : core::Json(nullptr);
            changes.push_back(std::move(item));
        }
        core::Json item = core::Json::object();
        item["sha256"] = outcome.sha256;
        item["file"] = outcome.display_name;
        item["action"] = action_word(outcome.action);
        item["changes"] = std::move(changes);
        item["still_detected"] = outcome.still_detected;
        item["error"] = outcome.error;
        results.push_back(std::move(item));
    }
    core::Json payload = core::Json::object();
    payload["message"] = result.message();
    payload["due"] = result.due;
    payload["budget"] = result.budget;
    payload["requests"] = result.requests;
    payload["results"] = std::move(results);
    payload["next_due"] = result.next_due ? support::iso_local(*result.next_due) : std::string();
    return payload;
}

int run_recheck_command(ActionContext& context) {
    core::ReportTracker& tracker = context.tracker();
    core::RecheckOptions options;
    options.budget = context.tracking().budget;
    options.progress = context.progress_lines();
    std::ostream& out = context.out();
    if (!context.as_json()) {
        options.on_outcome = [&out](const core::RecheckOutcome& outcome) {
            out << core::outcome_line(outcome) << std::endl;
        };
    }
    // Nothing due needs no key: the client is made only for a recheck that sends something.
    core::RecheckResult result;
    if (tracker.due_rechecks().empty()) {
        result.next_due = tracker.next_due();
        result.budget = options.budget;
    } else {
        result = core::run_recheck(context.client(), tracker, options, context.stop());
    }
    if (context.as_json()) {
        _print(out, recheck_payload(result), true);
    } else {
        out << result.message() << "\n";
    }
    out.flush();
    return 0;
}

int run_mark_sent_command(ActionContext& context) {
    const auto& values = context.values();
    const std::string sha256 = values.size() > 0 ? values[0] : std::string();
    const std::string engine = values.size() > 1 ? values[1] : std::string();
    const TrackingRequest& request = context.tracking();
    core::TrackedEntry entry;
    try {
        entry = context.tracker().mark_sent(sha256, engine, request.channel, request.ticket, request.note);
    } catch (const core::TrackingError& error) {
        context.err() << error.what() << std::endl;
        if (context.as_json()) {
            core::Json failure = core::Json::object();
            failure["error"] = error.what();
            failure["exit_status"] = 2;
            _print(context.out(), failure, true);
        }
        return 2;
    }
    const core::TrackingEvent& sent = entry.events.back();
    const std::string message =
        "Meldung an " + entry.vendor + " für " + entry.display_name + " (" + entry.engine +
        ") als gesendet eingetragen: " + support::format_local(now_of(context), "%d.%m.%Y") + ", " +
        sent.channel + (sent.ticket.empty() ? "" : ", Ticket " + sent.ticket) +
        ". Die erste Nachprüfung ist morgen fällig.";
    if (context.as_json()) {
        core::Json payload = core::Json::object();
        payload["message"] = message;
        payload["sha256"] = entry.sha256;
        payload["engine"] = entry.engine;
        payload["vendor"] = entry.vendor;
        payload["event"] = sent.as_dict();
        _print(context.out(), payload, true);
    } else {
        context.out() << message << "\n";
    }
    context.out().flush();
    return 0;
}

core::Json reports_status_payload(const std::vector<core::TrackedEntry>& entries, support::TimePoint now) {
    core::Json list = core::Json::array();
    for (const core::TrackedEntry& entry : entries) {
        core::Json events = core::Json::array();
        for (const core::TrackingEvent& event : entry.events) {
            events.push_back(event.as_dict());
        }
        const core::TrackingEvent* sent = entry.last_sent();
        core::Json item = core::Json::object();
        item["sha256"] = entry.sha256;
        item["file"] = entry.display_name;
        item["paths"] = entry.paths;
        item["engine"] = entry.engine;
        item["vendor"] = entry.vendor;
        item["state"] = entry.state();
        item["first_detection"] = entry.first_detection;
        item["days_since_sent"] = number_or_null(entry.days_since_sent(now));
        item["days_to_clear"] = number_or_null(entry.days_to_clear());
        item["channel"] = sent != nullptr ? sent->channel : std::string();
        item["ticket"] = sent != nullptr ? sent->ticket : std::string();
        item["events"] = std::move(events);
        list.push_back(std::move(item));
    }
    core::Json vendors = core::Json::array();
    for (const core::VendorClearing& clearing : core::median_days_to_clear(entries)) {
        core::Json item = core::Json::object();
        item["vendor"] = clearing.vendor;
        item["cleared"] = clearing.cleared;
        item["median_days_to_clear"] = std::round(clearing.median_days * 10.0) / 10.0;
        vendors.push_back(std::move(item));
    }
    std::map<std::string, std::size_t> states;
    std::map<std::string, bool> files;
    for (const core::TrackedEntry& entry : entries) {
        ++states[entry.state()];
        files[entry.sha256] = true;
    }
    std::string counts;
    for (const std::string_view state :
         {core::EVENT_DETECTED, core::EVENT_PREPARED, core::EVENT_SENT, core::EVENT_NO_RESPONSE,
          core::EVENT_CLEARED, core::EVENT_DETECTED_AGAIN}) {
        if (const auto found = states.find(std::string(state)); found != states.end()) {
            counts += (counts.empty() ? "" : ", ") + std::to_string(found->second) + " " + std::string(state);
        }
    }
    core::Json payload = core::Json::object();
    payload["message"] = entries.empty() ? std::string("Es werden noch keine Erkennungen verfolgt.")
                                         : std::to_string(entries.size()) + " verfolgte Erkennungen in " +
                                               std::to_string(files.size()) +
                                               (files.size() == 1 ? " Datei: " : " Dateien: ") + counts + ".";
    payload["entries"] = std::move(list);
    payload["vendors"] = std::move(vendors);
    return payload;
}

int run_reports_status_command(ActionContext& context) {
    std::vector<core::TrackedEntry> entries = context.tracker().entries();
    std::stable_sort(entries.begin(), entries.end(),
                     [](const core::TrackedEntry& a, const core::TrackedEntry& b) {
                         return a.display_name < b.display_name;
                     });
    const auto now = now_of(context);
    const core::Json payload = reports_status_payload(entries, now);
    std::ostream& out = context.out();
    if (context.as_json()) {
        _print(out, payload, true);
        return 0;
    }
    out << payload["message"].get<std::string>() << "\n";
    std::string current;
    for (const core::TrackedEntry& entry : entries) {
        if (entry.sha256 != current) {
            current = entry.sha256;
            out << (entry.display_name.empty() ? std::string("(ohne Namen)") : entry.display_name)
                << "  SHA-256: " << entry.sha256 << "\n";
        }
        out << entry_line(entry, now) << "\n";
    }
    const auto clearings = core::median_days_to_clear(entries);
    if (!clearings.empty()) {
        out << "Median bis zur Bereinigung je Hersteller:\n";
        for (const core::VendorClearing& clearing : clearings) {
            out << "  " << clearing.vendor << ": " << days_count(clearing.median_days) << " ("
                << clearing.cleared
                << (clearing.cleared == 1 ? " bereinigte Meldung" : " bereinigte Meldungen") << ")\n";
        }
    }
    out.flush();
    return 0;
}

Action recheck_action() {
    Action action;
    action.option = std::string(RECHECK_OPTION);
    action.help = std::string(RECHECK_HELP);
    action.kind = ArgumentKind::none;
    action.accepts_budget = true;
    action.run = run_recheck_command;
    return action;
}

Action mark_sent_action() {
    Action action;
    action.option = std::string(MARK_SENT_OPTION);
    action.value_name = std::string(MARK_SENT_VALUE_NAME);
    action.help = std::string(MARK_SENT_HELP);
    action.kind = ArgumentKind::text;
    action.value_count = 2;
    action.accepts_sent_details = true;
    action.run = run_mark_sent_command;
    return action;
}

Action reports_status_action() {
    Action action;
    action.option = std::string(REPORTS_STATUS_OPTION);
    action.help = std::string(REPORTS_STATUS_HELP);
    action.kind = ArgumentKind::none;
    action.run = run_reports_status_command;
    return action;
}

}  // namespace mcd::cli
