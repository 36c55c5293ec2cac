#include "gui/commands/website_scan_commands.h"
#include "gui/commands/run_forecast.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/support/text.h"
#include "core/website_workflow/run_store.h"
#include "core/website_workflow/runner.h"
#include "core/website_workflow/runner_options.h"
#include "core/website_workflow/url_rules.h"
#include "gui/commands/command_context.h"
#include "gui/commands/run_change_marks.h"
#include "gui/commands/run_summaries.h"
#include "gui/dialogs/dialogs.h"
#include "gui/rows/row_keys.h"
#include "gui/state/work_controller.h"

namespace mcd::gui {

namespace fs = std::filesystem;

void WebsiteScanCommands::start_website_scan(bool upload_unknown,
                                             const std::optional<std::string>& base_url) {
    core::VirusTotalClient* client = context_.idle_client();
    if (client == nullptr) {
        return;
    }
    // No site is assumed: the address field starts empty and a scan needs the user's own address.
    const std::string target = support::trim(base_url.value_or(std::string()));
    if (target.empty()) {
        context_.dialogs.information(
            "Webseiten-Scan",
            "Bitte zuerst die Startadresse Ihrer Download-Seite eingeben, zum Beispiel "
            "https://www.example.org/downloads/.",
            context_.parent());
        return;
    }
    if (!target.starts_with("https://") && !target.starts_with("http://")) {
        context_.dialogs.error("Webseiten-Scan",
                               "Bitte eine vollständige Adresse mit https:// oder http:// eingeben.",
                               context_.parent());
        return;
    }
    if (upload_unknown &&
        !context_.dialogs.ask_consent(
            "Webseiten-Upload bestätigen",
            fmt::format(
                "Es werden EXE-Links unter dieser Startadresse geprüft:\n\n{}\n\nAlle Dateien werden lokal "
                "heruntergeladen (Cache) und zuerst per Hash bei VirusTotal abgefragt. Nur dort unbekannte "
                "Dateien werden hochgeladen.\n\nDiesen Webseiten-Scan jetzt freigeben?",
                target))) {
        return;
    }
    AppState& state = context_.state;
    state.website_records.clear();
    context_.work.pump().records_replaced();
    state.website_summary = WEBSITE_PREPARING;
    context_.navigation.set_website_running(true);
    context_.navigation.switch_view("website");
    core::WebsiteScanRunnerOptions options = core::website_runner_options(context_.settings);
    options.progress = context_.work.progress_callback();
    options.on_forecast = forecast_progress(options.progress, "query", 48);
    options.on_record = context_.work.website_record_callback();
    context_.work.set_stopped_status(WEBSITE_STOPPED_STATUS);
    context_.work.set_job_view(JOB_VIEW_WEBSITE);
    state.website_new = {};
    const auto store = options.store;
    context_.work.start_worker(
        "Webseiten-Scan läuft",
        [client, options = std::move(options), store, tracker = context_.tracker, target,
         upload_unknown](std::stop_token stop) mutable {
            // Built here, so that its cache pruning runs on the worker too.
            core::WebsiteScanRunner runner(*client, std::move(options));
            WebsiteRunOutcome outcome{runner.run(target, upload_unknown, stop), {}};
            outcome.changes = website_changes_after_run(outcome.result, *store, *tracker);
            return outcome;
        },
        [this, target](WebsiteRunOutcome outcome) {
            core::WebsiteRunResult& result = outcome.result;
            AppState& done = context_.state;
            // The message counts the records: it is taken before they move into the state.
            done.website_summary = result.message();
            const std::string changes_line = take_website_changes(done, outcome.changes, target);
            if (!changes_line.empty()) {
                done.website_summary += "\n";
                done.website_summary += changes_line;
            }
            done.website_records = std::move(result.records);
            context_.work.pump().records_replaced();
            done.website_state_path = result.state_path;
            done.website_url = target;
            done.run_status = "Webseiten-Scan abgeschlossen";
            done.progress = 100;
            announce_run_result(context_, "Webseiten-Scan abgeschlossen", done.website_summary);
        });
}

void WebsiteScanCommands::show_website_result(const RowMap& row) {
    const std::string key = row_record_key(row);
    const auto& records = context_.state.website_records;
    const core::WebsiteFileResult* record = nullptr;
    if (!key.empty()) {
        for (const auto& candidate : records) {
            if (!candidate.sha256().empty() && candidate.sha256() == key) {
                record = &candidate;
                break;
            }
        }
    }
    if (record == nullptr) {
        for (const auto& candidate : records) {
            if (candidate.source_url == key) {
                record = &candidate;
                break;
            }
        }
    }
    if (record == nullptr) {
        return;
    }
    Dialogs& dialogs = context_.dialogs;
    QWidget* parent = context_.parent();
    if (record->report) {
        dialogs.open_url(record->report_url());
        context_.add_activity("Website-Bericht geöffnet: " + record->file_name());
    } else if (record->status == core::RecordStatus::clean) {
        dialogs.information("Website-Eintrag", record->file_name() + "\n\n" + record->status_label(), parent);
    } else if (record->status == core::RecordStatus::unknown) {
        dialogs.information("Website-Eintrag",
                            record->file_name() + "\n\nNoch kein Virustotal-Bericht vorhanden.", parent);
    } else if (!record->error.empty()) {
        dialogs.error("Website-Eintrag", record->file_name() + "\n\n" + record->error, parent);
    } else {
        dialogs.information("Website-Eintrag", record->status_label(), parent);
    }
}

void WebsiteScanCommands::open_website_run_data() {
    const fs::path folder = core::WebsiteScanStore().base_dir();
    std::error_code error;
    fs::create_directories(folder, error);
    if (!context_.dialogs.open_path(folder)) {
        context_.dialogs.error("Laufdaten öffnen",
                               "Der Ordner konnte nicht geöffnet werden:\n" + support::path_to_utf8(folder),
                               context_.parent());
    }
}

}  // namespace mcd::gui
