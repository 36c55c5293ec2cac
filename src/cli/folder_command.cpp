#include "cli/folder_command.h"

#include <ostream>

#include "cli/actions.h"
#include "cli/output.h"
#include "core/folder_workflow/run_store.h"
#include "core/folder_workflow/runner.h"
#include "core/setup/settings.h"
#include "core/support/json_file.h"
#include "core/support/text.h"

namespace mcd::cli {

core::Json folder_payload(const core::FolderRunResult& result) {
    core::Json results = core::Json::array();
    for (const core::FolderFileResult& record : result.records) {
        core::Json paths = core::Json::array();
        for (const auto& path : record.paths) {
            paths.push_back(support::path_to_utf8(path));
        }
        core::Json item = core::Json::object();
        item["status"] = record.status;
        item["paths"] = std::move(paths);
        item["sha256"] = record.sha256();
        item["uploaded"] = record.uploaded;
        item["detections"] = record.detection_count();
        item["engines"] = record.report ? record.report->engine_count() : 0;
        item["permalink"] = record.report ? record.report->permalink : std::string();
        item["error"] = record.error;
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

int run_folder_command(core::VirusTotalClient& client, const std::filesystem::path& folder, bool allow_upload,
                       bool as_json, std::ostream& out, std::ostream& err, support::Clock* clock) {
    core::FolderRunnerOptions options;
    options.progress = [&err](const std::string&, const std::string& message, int percent) {
        err << progress_line(percent, message) << std::endl;
    };
    options.clock = clock;
    // The run history keeps as many runs per folder as the user chose in the window.
    const core::AppSettings settings = core::SettingsStore().load();
    options.store = std::make_shared<core::FolderRunStore>(std::filesystem::path(),
                                                           settings.max_reports_per_subject, clock);
    core::FolderRunner runner(client, std::move(options));
    // Nothing on the command line cancels a run; ending the process leaves it resumable.
    const core::FolderRunResult result = runner.run(folder, allow_upload, std::stop_token());

    const core::Json payload = folder_payload(result);
    _print(out, payload, as_json);
    if (!as_json) {
        out << "Laufstand: " << payload["state_path"].get<std::string>() << '\n';
    }
    out.flush();
    return result.errors() == 0 ? 0 : 5;
}

Action folder_action() {
    Action action;
    action.option = "--folder";
    action.value_name = "ORDNER";
    action.help = "Alle EXE-Dateien des Ordners und seiner echten Unterordner rekursiv prüfen.";
    action.kind = ArgumentKind::folder;
    action.accepts_allow_upload = true;
    action.run = [](ActionContext& context) {
        return run_folder_command(context.client(), context.path(), context.allow_upload(), context.as_json(),
                                  context.out(), context.err(), context.clock());
    };
    return action;
}

}  // namespace mcd::cli
