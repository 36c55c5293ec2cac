#include "cli/quota_command.h"

#include <ostream>
#include <string>
#include <vector>

#include "core/budget/request_forecast.h"
#include "core/budget/service_quota.h"
#include "core/service/vt_client.h"
#include "core/support/json_file.h"

namespace mcd::cli {

namespace {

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

    const std::vector<std::string> lines =
        core::service_quota_lines(quota, counted, local, client.daily_request_limit());
    if (context.as_json()) {
        core::Json payload = core::Json::object();
        payload["message"] = lines.front();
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
        for (const std::string& line : lines) {
            context.out() << line << "\n";
        }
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
