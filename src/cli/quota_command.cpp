#include "cli/quota_command.h"

#include <ostream>

#include "core/budget/request_forecast.h"
#include "core/budget/service_quota.h"
#include "core/service/vt_client.h"
#include "core/support/json_file.h"

namespace mcd::cli {

namespace {

std::string figure_line(const char* period, const std::optional<core::QuotaFigure>& figure) {
    if (!figure) {
        return std::string(period) + ": keine Angabe von VirusTotal";
    }
    return std::string(period) + ": " + core::german_count(figure->used) + " von " +
           core::german_count(figure->allowed) + " Anfragen verbraucht";
}

core::Json figure_payload(const std::optional<core::QuotaFigure>& figure) {
    if (!figure) {
        return nullptr;
    }
    core::Json payload = core::Json::object();
    payload["used"] = figure->used;
    payload["allowed"] = figure->allowed;
    return payload;
}

}  // namespace

int run_quota_command(ActionContext& context) {
    core::VirusTotalClient& client = context.client();
    const core::ServiceQuota quota = core::read_service_quota(client.get_overall_quotas(context.stop()));
    const long long counted = client.requests_today();  // this request included
    const long long local = client.raise_requests_today(quota.daily.used);
    const bool raised = local > counted;

    const std::string scope = quota.scope == "group" ? " (Gruppe)" : "";
    std::string message = "VirusTotal zählt heute " + core::german_count(quota.daily.used) + " von " +
                          core::german_count(quota.daily.allowed) + " Anfragen für diesen Schlüssel" + scope +
                          "; lokal gezählt: " + core::german_count(counted) + ".";
    std::string local_line = "Lokaler Zähler heute: " + core::german_count(local) +
                             " (mit dieser Abfrage); "
                             "automatischer Stopp bei " +
                             core::german_count(client.daily_request_limit()) + ".";
    if (raised) {
        local_line += " Angehoben von " + core::german_count(counted) +
                      ": Andere Programme haben denselben Schlüssel heute benutzt.";
    }
    if (context.as_json()) {
        core::Json payload = core::Json::object();
        payload["message"] = message;
        payload["scope"] = quota.scope;
        payload["daily"] = figure_payload(quota.daily);
        payload["monthly"] = figure_payload(quota.monthly);
        payload["hourly"] = figure_payload(quota.hourly);
        payload["local_today"] = local;
        payload["local_before"] = counted;
        payload["local_raised"] = raised;
        payload["daily_limit"] = client.daily_request_limit();
        context.out() << support::dump_json(payload) << "\n";
    } else {
        context.out() << message << "\n"
                      << figure_line("Heute (UTC)", quota.daily) << "\n"
                      << figure_line("Dieser Monat", quota.monthly) << "\n";
        if (quota.hourly) {
            context.out() << figure_line("Diese Stunde", quota.hourly) << "\n";
        }
        context.out() << local_line << "\n";
    }
    context.out().flush();
    return 0;
}

Action quota_action() {
    Action action;
    action.option = std::string(QUOTA_OPTION);
    action.help = std::string(QUOTA_HELP);
    action.kind = ArgumentKind::none;
    action.run = run_quota_command;
    return action;
}

}  // namespace mcd::cli
