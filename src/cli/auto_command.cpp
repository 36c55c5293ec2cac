#include "cli/auto_command.h"

#include <memory>
#include <ostream>

#include <nlohmann/json.hpp>

#include "cli/file_results.h"
#include "cli/output.h"
#include "core/service/vt_client.h"
#include "core/single_file/automatic_runner.h"
#include "core/single_file/hashing.h"
#include "core/tracking/report_tracker.h"
#include "core/vendor/case_store.h"

namespace mcd::cli {

namespace {

const std::string UPLOAD_HINT =
    "Zum Hochladen denselben Befehl mit --allow-upload wiederholen; die Angabe gilt als Bestätigung.";

}  // namespace

int run_auto_command(ActionContext& context) {
    core::VirusTotalClient& client = context.client();
    core::AutomaticRunner runner(client,
                                 std::make_shared<core::CaseStore>(std::filesystem::path{}, context.clock()),
                                 context.progress_lines());
    const core::AutomaticRunResult result =
        runner.run(context.path(), context.allow_upload(), context.stop());
    context.tracker().note_file(result.local_file);

    std::vector<FileOutcome> outcomes;
    if (result.report) {
        FileOutcome outcome;
        outcome.status = result.status;
        outcome.findings = result.report->detections();
        outcome.local_file = result.local_file;
        outcomes.push_back(std::move(outcome));
    }
    const VendorReports reports = write_vendor_reports(outcomes, context.reports());
    note_missing_author(context.err(), reports);

    core::Json payload = core::Json::object();
    payload["message"] = result.message;
    payload["status"] = result.status;
    payload["sha256"] = result.local_file.sha256;
    payload["uploaded"] = result.uploaded;
    payload["analysis_id"] = result.analysis_id;
    payload["report"] = result.report ? _report_payload(*result.report) : core::Json(nullptr);
    put_vendor_reports(payload, reports, context.reports());
    _print(context.out(), payload, context.as_json());
    if (!context.as_json()) {
        if (result.report) {
            print_findings(context.out(), result.report->detections());
        }
        if (result.status != "completed") {
            context.out() << UPLOAD_HINT << "\n";
        }
        print_vendor_reports(context.out(), outcomes, reports, context.reports());
    }
    context.out().flush();
    return result.status == "completed" ? 0 : 3;
}

Action auto_action() {
    Action action;
    action.option = std::string(AUTO_OPTION);
    action.value_name = std::string(AUTO_VALUE_NAME);
    action.help = std::string(AUTO_HELP);
    action.kind = ArgumentKind::file;
    action.accepts_allow_upload = true;
    action.accepts_reports = true;
    action.run = run_auto_command;
    return action;
}

}  // namespace mcd::cli
