#include "core/tracking/recheck.h"

#include <algorithm>
#include <map>

#include "core/service/errors.h"
#include "core/service/vt_client.h"
#include "core/support/text.h"

namespace mcd::core {

namespace {

// The number of events per engine of a file, to tell what one answer added.
std::map<std::string, std::size_t> event_counts(ReportTracker& tracker, const std::string& sha256) {
    std::map<std::string, std::size_t> counts;
    if (const auto file = tracker.file(sha256)) {
        for (const TrackedEntry& entry : file->entries) {
            counts[entry.engine] = entry.events.size();
        }
    }
    return counts;
}

void collect_changes(ReportTracker& tracker, RecheckOutcome& outcome,
                     const std::map<std::string, std::size_t>& before) {
    const auto file = tracker.file(outcome.sha256);
    if (!file) {
        return;
    }
    for (const TrackedEntry& entry : file->entries) {
        const auto known = before.find(entry.engine);
        const std::size_t from = known == before.end() ? 0 : known->second;
        for (std::size_t i = from; i < entry.events.size(); ++i) {
            const TrackingEvent& event = entry.events[i];
            outcome.changes.push_back(
                {outcome.sha256, file->display_name, entry.engine, event.kind, event.last_analysis_date});
        }
        if (entry.is_open()) {
            outcome.still_detected.push_back(entry.engine);
        }
    }
}

std::string analysis_text(const std::optional<long long>& date) {
    if (!date) {
        return {};
    }
    return " (Analyse vom " + support::format_local(support::from_unix_seconds(*date), "%d.%m.%Y, %H:%M") +
           ")";
}

}  // namespace

std::size_t RecheckResult::change_count() const {
    std::size_t count = 0;
    for (const RecheckOutcome& outcome : outcomes) {
        count += outcome.changes.size();
    }
    return count;
}

std::string RecheckResult::message() const {
    if (due == 0) {
        std::string text = "Keine Nachprüfung fällig; es wurde nichts an VirusTotal gesendet.";
        if (next_due) {
            text += " Die nächste ist am " + support::format_local(*next_due, "%d.%m.%Y, %H:%M") + " fällig.";
        }
        return text;
    }
    std::string text = "Nachprüfung: " + std::to_string(outcomes.size()) + " von " + std::to_string(due) +
                       " fälligen Dateien, " + std::to_string(requests) + " Anfragen, " +
                       std::to_string(change_count()) + " Änderungen.";
    if (outcomes.size() < due) {
        text += ' ';  // not " " + number: GCC 12 warns falsely (-Wrestrict) in the release build
        text += std::to_string(due - outcomes.size()) +
                " fällige Dateien warten auf die nächste Nachprüfung (Budget " + std::to_string(budget) +
                ").";
    }
    return text;
}

std::string change_text(const TrackingChange& change) {
    if (change.kind == EVENT_CLEARED) {
        return change.engine + " bereinigt" + analysis_text(change.last_analysis_date);
    }
    if (change.kind == EVENT_NO_RESPONSE) {
        return change.engine + ": keine Reaktion, die Datei wird weiterhin erkannt";
    }
    if (change.kind == EVENT_DETECTED_AGAIN) {
        return change.engine + " erkennt die Datei erneut" + analysis_text(change.last_analysis_date);
    }
    if (change.kind == EVENT_DETECTED) {
        return change.engine + " erkennt die Datei neu" + analysis_text(change.last_analysis_date);
    }
    return change.engine + ": " + change.kind;
}

std::string outcome_line(const RecheckOutcome& outcome) {
    const std::string& name = outcome.display_name.empty() ? outcome.sha256 : outcome.display_name;
    switch (outcome.action) {
        case RecheckOutcome::Action::reanalysis:
            return name + ": Neuanalyse angefordert; das Ergebnis liest die nächste Nachprüfung.";
        case RecheckOutcome::Action::error:
            return name + ": " + outcome.error;
        case RecheckOutcome::Action::report:
            break;
    }
    std::string text;
    for (const TrackingChange& change : outcome.changes) {
        text += (text.empty() ? "" : "; ") + change_text(change);
    }
    if (text.empty()) {
        text = outcome.still_detected.empty()
                   ? "unverändert"
                   : "unverändert, weiterhin erkannt von " + support::joined(outcome.still_detected);
    }
    return name + ": " + text + ".";
}

RecheckResult run_recheck(VirusTotalClient& client, ReportTracker& tracker, const RecheckOptions& options,
                          const std::stop_token& stop) {
    RecheckResult result;
    result.budget = options.budget;
    const std::vector<DueRecheck> due = tracker.due_rechecks();
    result.due = due.size();
    const std::size_t count = std::min(options.budget, due.size());
    const auto report_progress = [&](const std::string& message, std::size_t index) {
        if (options.progress) {
            options.progress("recheck", message,
                             static_cast<int>(100 * index / std::max<std::size_t>(count, 1)));
        }
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (stop.stop_requested()) {
            throw VirusTotalCancelled(RECHECK_CANCELLED);
        }
        const DueRecheck& item = due[i];
        RecheckOutcome outcome;
        outcome.sha256 = item.sha256;
        outcome.display_name = item.display_name;
        std::string position(1, '[');  // not "[" + number: the same false warning
        position += std::to_string(i + 1) + "/" + std::to_string(count) + "] ";
        const std::string& name = item.display_name.empty() ? item.sha256 : item.display_name;
        const auto before = event_counts(tracker, item.sha256);
        try {
            if (item.reanalyze) {
                report_progress(position + "Neuanalyse anfordern: " + name, i);
                ++result.requests;
                client.request_reanalysis(item.sha256, stop);
                tracker.note_reanalysis(item.sha256);
                outcome.action = RecheckOutcome::Action::reanalysis;
            } else {
                report_progress(position + "Nachprüfung: " + name, i);
                const auto previous = tracker.file(item.sha256);
                ++result.requests;
                const FileReport report = client.get_file_report(item.sha256, stop);
                // A client that tells the tracker by itself has done so already.
                const auto now = tracker.file(item.sha256);
                if (!now || !previous || now->last_checked_at == previous->last_checked_at) {
                    tracker.observe(report);
                }
                collect_changes(tracker, outcome, before);
            }
        } catch (const VirusTotalQuotaExceeded& error) {
            if (!error.status_code) {
                --result.requests;  // the local daily limit refused it before it was sent
            }
            throw;
        } catch (const VirusTotalUnauthorized&) {
            throw;
        } catch (const VirusTotalError& error) {
            if (stop.stop_requested()) {
                throw VirusTotalCancelled(RECHECK_CANCELLED);
            }
            outcome.action = RecheckOutcome::Action::error;
            outcome.error = error.what();
        }
        if (options.on_outcome) {
            options.on_outcome(outcome);
        }
        result.outcomes.push_back(std::move(outcome));
    }
    result.next_due = tracker.next_due();
    return result;
}

}  // namespace mcd::core
