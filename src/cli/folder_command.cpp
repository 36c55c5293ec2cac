#include "cli/folder_command.h"

#include <span>

#include "cli/file_results.h"
#include "cli/output.h"
#include "cli/plan_command.h"
#include "cli/release_gate_command.h"
#include "cli/status_export_command.h"
#include "core/folder_workflow/run_store.h"
#include "core/folder_workflow/runner.h"
#include "core/folder_workflow/runner_options.h"
#include "core/release_gate/release_gate.h"
#include "core/service/vt_client.h"
#include "core/setup/settings.h"
#include "core/support/json_file.h"
#include "core/support/text.h"
#include "core/tracking/early_baseline.h"
#include "core/tracking/run_changes.h"

namespace mcd::cli {

core::Json folder_payload(const core::FolderRunResult& result, bool with_results) {
    core::Json results = core::Json::array();
    const std::span<const core::FolderFileResult> listed =
        with_results ? std::span<const core::FolderFileResult>(result.records)
                     : std::span<const core::FolderFileResult>();
    for (const core::FolderFileResult& record : listed) {
        core::Json paths = core::Json::array();
        for (const auto& path : record.paths) {
            paths.push_back(support::path_to_utf8(path));
        }
        core::Json item = core::Json::object();
        item["status"] = std::string(record.status.word());
        item["paths"] = std::move(paths);
        item["sha256"] = record.sha256();
        item["uploaded"] = record.uploaded;
        item["detections"] = record.detection_count();
        item["engines"] = record.report ? record.report->engine_count() : 0;
        item["permalink"] = record.report ? record.report->permalink : std::string();
        item["error"] = record.error;
        item["findings"] = findings_payload(record.report);
        item["skip_reason"] = record.skip_reason;
        results.push_back(std::move(item));
    }

    core::Json payload = core::Json::object();
    payload["message"] = result.message();
    payload["root"] = support::path_to_utf8(result.root);
    payload["state_path"] = result.state_path ? support::path_to_utf8(*result.state_path) : std::string();
    put_run_counts(payload, result);
    payload["results"] = std::move(results);
    return payload;
}

int run_folder_command(ActionContext& context) {
    if (context.plan()) {
        return run_folder_plan(context);
    }
    // A bad rule or allow file ends the command before any request.
    const ReleaseGate gate(context, context.gate());
    RunForecastNotes forecast(context);
    // The run history keeps as many runs per folder as the user chose in the window.
    core::FolderRunnerOptions options =
        core::folder_runner_options(core::SettingsStore().load(), context.clock());
    options.progress = context.progress_lines();
    options.on_forecast = forecast.callback();
    // Kept for the comparison with the previous run after this one. The previous run is read while this
    // one walks and hashes, as soon as the run has moved it into the history.
    const auto store = options.store;
    core::EarlyBaseline baseline;
    options.on_history_settled = baseline.on_history_settled(store);
    core::VirusTotalClient& client = context.client();
    core::FolderRunner runner(client, std::move(options));
    core::FolderRunResult result;
    try {
        result = runner.run(context.path(), context.allow_upload(), context.stop());
    } catch (const VirusTotalError&) {
        forecast.compare(client.requests_counted());
        throw;
    }
    forecast.compare(client.requests_counted());
    core::note_run_files(context.tracker(), result);
    auto read_early = baseline.changes(result);
    const core::RunChanges changes =
        read_early ? std::move(*read_early) : core::folder_run_changes(result, *store);
    // The per-file members are printed only as JSON; the text output takes the message and counts. Built
    // for nothing, they cost a tenth of a second at 20,000 files, and so do the gate's files.
    core::Json payload = folder_payload(result, context.as_json());
    payload["changes"] = changes.as_json();
    const auto gate_files = gate.wanted() || context.export_status() ? core::folder_gate_files(result)
                                                                     : std::vector<core::GateFile>();
    const auto verdict = gate.evaluate(gate_files, changes, context.tracker());
    write_status_export(context, gate_files, payload);
    if (verdict) {
        payload["release_gate"] = verdict->as_json();
    }
    return gate.finish(
        context, verdict,
        finish_run_command(context, std::move(payload), folder_outcomes(result, context.allow_upload()),
                           result.scan_errors, changes.lines()));
}

Action folder_action() {
    Action action;
    action.option = std::string(FOLDER_OPTION);
    action.value_name = std::string(FOLDER_VALUE_NAME);
    action.help = std::string(FOLDER_HELP);
    action.kind = ArgumentKind::folder;
    action.accepts_allow_upload = true;
    action.accepts_reports = true;
    action.accepts_plan = true;
    action.accepts_gate = true;
    action.run = run_folder_command;
    return action;
}

}  // namespace mcd::cli
