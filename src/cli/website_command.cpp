#include "cli/website_command.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <stop_token>

#include "cli/file_results.h"
#include "cli/output.h"
#include "cli/plan_command.h"
#include "cli/release_gate_command.h"
#include "cli/status_export_command.h"
#include "core/release_gate/release_gate.h"
#include "core/service/vt_client.h"
#include "core/setup/settings.h"
#include "core/support/text.h"
#include "core/tracking/run_changes.h"
#include "core/website_workflow/cache_manager.h"
#include "core/website_workflow/runner.h"
#include "core/website_workflow/runner_options.h"

namespace mcd::cli {

bool is_website_address(std::string_view address) {
    return support::starts_with_ascii_ci(address, "https://") ||
           support::starts_with_ascii_ci(address, "http://");
}

core::Json website_payload(const core::WebsiteRunResult& result) {
    core::Json results = core::Json::array();
    for (const core::WebsiteFileResult& record : result.records) {
        core::Json item = core::Json::object();
        item["status"] = std::string(record.status.word());
        item["source_urls"] = record.all_urls();
        item["sha256"] = record.sha256();
        item["uploaded"] = record.uploaded;
        item["detections"] = record.detection_count();
        item["engines"] = record.report ? record.report->engine_count() : 0;
        item["permalink"] = record.report_url();
        item["error"] = record.error;
        item["findings"] = findings_payload(record.report);
        item["skip_reason"] = "";  // website runs skip no upload
        results.push_back(std::move(item));
    }
    core::Json payload = core::Json::object();
    payload["message"] = result.message();
    payload["base_url"] = result.base_url;
    payload["state_path"] = result.state_path ? support::path_to_utf8(*result.state_path) : std::string();
    payload["html_log_path"] =
        result.html_log_path ? support::path_to_utf8(*result.html_log_path) : std::string();
    put_run_counts(payload, result);
    payload["results"] = std::move(results);
    return payload;
}

namespace {

core::WebsiteScanRunnerOptions website_options(ActionContext& context) {
    core::WebsiteScanRunnerOptions options = core::website_runner_options(core::SettingsStore().load());
    options.progress = context.progress_lines();
    return options;
}

}  // namespace

int run_website_command(ActionContext& context) {
    if (context.plan()) {
        return run_website_plan(context);
    }
    const std::string& address = context.argument();
    if (!is_website_address(address)) {
        context.err() << WEBSITE_ADDRESS_MESSAGE << std::endl;
        return 2;
    }
    // A bad rule or allow file ends the command before any request.
    const ReleaseGate gate(context, context.gate());
    RunForecastNotes forecast(context);
    core::VirusTotalClient& client = context.client();
    core::WebsiteScanRunnerOptions options = website_options(context);
    options.on_forecast = forecast.callback();
    const auto store = options.store;
    core::WebsiteScanRunner runner(client, std::move(options));
    core::WebsiteRunResult result;
    try {
        result = runner.run(address, context.allow_upload(), context.stop());
    } catch (const std::invalid_argument& error) {
        context.err() << error.what() << std::endl;
        return 2;
    } catch (const VirusTotalError&) {
        forecast.compare(client.requests_counted());
        throw;
    }
    forecast.compare(client.requests_counted());
    core::note_run_files(context.tracker(), result);
    const core::RunChanges changes = core::website_run_changes(result, *store);
    core::Json payload = website_payload(result);
    payload["changes"] = changes.as_json();
    const auto verdict = gate.evaluate(core::website_gate_files(result), changes, context.tracker());
    write_status_export(context, core::website_gate_files(result), payload);
    if (verdict) {
        payload["release_gate"] = verdict->as_json();
    }
    return gate.finish(
        context, verdict,
        finish_run_command(context, std::move(payload), website_outcomes(result, context.allow_upload()), {},
                           changes.lines()));
}

Action website_action() {
    Action action;
    action.option = std::string(WEBSITE_OPTION);
    action.value_name = std::string(WEBSITE_VALUE_NAME);
    action.help = std::string(WEBSITE_HELP);
    action.kind = ArgumentKind::text;
    action.accepts_allow_upload = true;
    action.accepts_reports = true;
    action.accepts_plan = true;
    action.accepts_gate = true;
    action.run = run_website_command;
    return action;
}

}  // namespace mcd::cli
