#include "gui/commands/website_scan_commands.h"
#include "gui/commands/run_forecast.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/release_gate/settings_gate.h"
#include "core/support/text.h"
#include "core/support/time_text.h"
#include "core/website_workflow/cache_manager.h"
#include "core/website_workflow/run_plan.h"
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

namespace {

// A website scan's result with the verdict of the settings' release policy ("" without one).
struct FinishedWebsiteScan {
    core::WebsiteRunResult result;
    std::string release_verdict;
    core::RunChanges changes;  // since the previous completed scan of the address
};

}  // namespace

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
    if (upload_unknown) {
        plan_then_confirm(target);
        return;
    }
    run_scan(client, target, false);
}

void WebsiteScanCommands::plan_then_confirm(const std::string& target) {
    core::VirusTotalClient* client = context_.client();
    // What the confirmation states is worked out on the worker from the address's last run and the
    // cached downloads alone: no page is fetched and no request sent before the user's yes.
    core::WebsitePlanOptions plan;
    const core::VirusTotalClientOptions counting = counting_client_options(*client, context_.work.clock());
    plan.clock = counting.clock;
    plan.cache_dir = core::website_cache_directory(context_.settings.website_cache_directory);
    const int history = context_.settings.max_reports_per_subject;
    plan.progress = context_.work.progress_callback();
    context_.work.set_job_view(JOB_VIEW_WEBSITE);
    context_.work.start_worker(
        WEBSITE_PLANNING,
        [plan = std::move(plan), counting, history, target](std::stop_token stop) mutable {
            plan.store = std::make_shared<core::WebsiteScanStore>(fs::path(), history, plan.clock, false);
            plan.cancel = stop;
            core::VirusTotalClient counter(std::string(), counting);
            return core::plan_website_run(counter, target, true, plan);
        },
        [this, target](core::WebsiteRunPlan planned) { confirm_upload(target, planned); });
}

void WebsiteScanCommands::confirm_upload(const std::string& target, const core::WebsiteRunPlan& plan) {
    const std::string basis =
        "Berechnet um " + support::format_local(context_.work.clock().now(), "%H:%M") +
        " Uhr ohne Anfrage; der Lauf nennt die Zahl nach der Linksuche vor der ersten Anfrage noch einmal.";
    const bool confirmed = context_.dialogs.ask_consent(
        "Webseiten-Upload bestätigen",
        fmt::format(
            "Es werden EXE-Links unter dieser Startadresse geprüft:\n\n{}\n\nAlle Dateien werden lokal "
            "heruntergeladen (Cache) und zuerst per Hash bei VirusTotal abgefragt. Nur dort unbekannte "
            "Dateien werden hochgeladen.\n\n{}\n\nDiesen Webseiten-Scan jetzt freigeben?",
            target, forecast_paragraph(plan.forecast, basis)));
    core::VirusTotalClient* client = confirmed ? context_.idle_client() : nullptr;
    if (client == nullptr) {
        context_.state.run_status = RUN_STATUS_READY;
        context_.state.progress = 0;
        context_.navigation.refresh_views();
        return;
    }
    run_scan(client, target, true);
}

void WebsiteScanCommands::run_scan(core::VirusTotalClient* client, const std::string& target,
                                   bool upload_unknown) {
    AppState& state = context_.state;
    state.website_records.clear();
    context_.work.pump().records_replaced();
    state.website_summary = WEBSITE_PREPARING;
    context_.navigation.set_website_running(true);
    context_.navigation.switch_view("website");
    core::WebsiteScanRunnerOptions options = core::website_runner_options(context_.settings);
    options.progress = context_.work.progress_callback();
    const auto plan = WorkController::plan_requests(*client);
    options.on_forecast = forecast_progress(options.progress, "query", 48, plan);
    options.on_record = context_.work.website_record_callback();
    context_.work.set_stopped_status(WEBSITE_STOPPED_STATUS);
    context_.work.set_job_view(JOB_VIEW_WEBSITE);
    state.website_new = {};
    const auto store = options.store;
    context_.work.set_request_plan(plan);
    context_.work.start_worker(
        "Webseiten-Scan läuft",
        [client, options = std::move(options), store, tracker = context_.tracker, target, upload_unknown,
         settings = context_.settings, clock = &context_.work.clock()](std::stop_token stop) mutable {
            // Built here, so that its cache pruning runs on the worker too.
            core::WebsiteScanRunner runner(*client, std::move(options));
            FinishedWebsiteScan finished{runner.run(target, upload_unknown, stop), {}, {}};
            if (store) {
                finished.release_verdict =
                    core::website_release_verdict(settings, finished.result, *store, clock->now());
                finished.changes = website_changes_after_run(finished.result, *store, *tracker);
            }
            return finished;
        },
        [this, target](FinishedWebsiteScan finished) {
            core::WebsiteRunResult& result = finished.result;
            AppState& done = context_.state;
            // The message counts the records: it is taken before they move into the state.
            const std::string changes_line = take_website_changes(done, finished.changes, target);
            done.website_summary = with_release_verdict(with_release_verdict(result.message(), changes_line),
                                                        finished.release_verdict);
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
        if (dialogs.open_page(record->report_url(), "Der VirusTotal-Bericht zu " + record->file_name(),
                              parent)) {
            context_.add_activity("Website-Bericht geöffnet: " + record->file_name());
        }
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
