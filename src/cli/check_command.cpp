#include "cli/check_command.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "cli/output.h"
#include "core/service/vt_client.h"
#include "core/single_file/hashing.h"
#include "core/tracking/report_tracker.h"

namespace mcd::cli {

int run_check_command(ActionContext& context) {
    core::VirusTotalClient& client = context.client();
    const core::LocalFileInfo local_file = core::inspect_local_file(context.path(), context.stop());
    std::optional<core::FileReport> report;
    try {
        report = client.get_file_report(local_file.sha256, context.stop());
    } catch (const VirusTotalNotFound&) {
    }
    context.tracker().note_file(local_file);

    core::Json payload = core::Json::object();
    payload["message"] =
        report ? "Bericht geladen." : "Datei ist VirusTotal noch nicht bekannt; kein Upload.";
    payload["sha256"] = local_file.sha256;
    payload["signature"] = local_file.signature_status;
    payload["report"] = report ? _report_payload(*report) : core::Json(nullptr);
    _print(context.out(), payload, context.as_json());
    return 0;
}

Action check_action() {
    Action action;
    action.option = std::string(CHECK_OPTION);
    action.value_name = std::string(CHECK_VALUE_NAME);
    action.help = std::string(CHECK_HELP);
    action.kind = ArgumentKind::file;
    action.run = run_check_command;
    return action;
}

}  // namespace mcd::cli
