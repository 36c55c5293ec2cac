#include <memory>
#include <optional>
#include <ostream>

#include <nlohmann/json.hpp>

#include "cli/actions.h"
#include "cli/output.h"
#include "core/service/vt_client.h"
#include "core/single_file/automatic_runner.h"
#include "core/single_file/hashing.h"
#include "core/vendor/case_store.h"

namespace mcd::cli {

namespace {

int run_check(ActionContext& context) {
    core::VirusTotalClient& client = context.client();
    const core::LocalFileInfo local_file = core::inspect_local_file(context.path());
    std::optional<core::FileReport> report;
    try {
        report = client.get_file_report(local_file.sha256);
    } catch (const VirusTotalNotFound&) {
    }

    core::Json payload = core::Json::object();
    payload["message"] =
        report ? "Bericht geladen." : "Datei ist VirusTotal noch nicht bekannt; kein Upload.";
    payload["sha256"] = local_file.sha256;
    payload["signature"] = local_file.signature_status;
    payload["report"] = report ? _report_payload(*report) : core::Json(nullptr);
    _print(context.out(), payload, context.as_json());
    return 0;
}

int run_auto(ActionContext& context) {
    core::VirusTotalClient& client = context.client();
    core::AutomaticRunner runner(client,
                                 std::make_shared<core::CaseStore>(std::filesystem::path{}, context.clock()),
                                 context.progress_lines());
    // Nothing on the command line cancels a run: the token never stops.
    const core::AutomaticRunResult result = runner.run(context.path(), context.allow_upload(), {});

    core::Json payload = core::Json::object();
    payload["message"] = result.message;
    payload["status"] = result.status;
    payload["sha256"] = result.local_file.sha256;
    payload["uploaded"] = result.uploaded;
    payload["analysis_id"] = result.analysis_id;
    payload["report"] = result.report ? _report_payload(*result.report) : core::Json(nullptr);
    _print(context.out(), payload, context.as_json());
    return result.status == "completed" ? 0 : 3;
}

}  // namespace

Action check_action() {
    Action action;
    action.option = "--check";
    action.value_name = "DATEI";
    action.help = "Hash berechnen und vorhandenen VirusTotal-Bericht abrufen.";
    action.kind = ArgumentKind::file;
    action.accepts_allow_upload = false;
    action.run = run_check;
    return action;
}

Action auto_action() {
    Action action;
    action.option = "--auto";
    action.value_name = "DATEI";
    action.help = "Hash prüfen, Neuanalyse anfordern, warten und Ergebnis aktualisieren.";
    action.kind = ArgumentKind::file;
    action.accepts_allow_upload = true;
    action.run = run_auto;
    return action;
}

}  // namespace mcd::cli
