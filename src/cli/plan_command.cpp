#include "cli/plan_command.h"

#include <filesystem>
#include <ostream>
#include <stdexcept>

#include "cli/website_command.h"
#include "core/folder_workflow/run_store.h"
#include "core/folder_workflow/runner.h"
#include "core/service/vt_client.h"
#include "core/service/vt_report_cache.h"
#include "core/setup/config.h"
#include "core/setup/settings.h"
#include "core/support/json_file.h"
#include "core/support/text.h"
#include "core/website_workflow/cache_manager.h"
#include "core/website_workflow/run_plan.h"
#include "core/website_workflow/run_store.h"

namespace mcd::cli {

namespace fs = std::filesystem;

namespace {

// A client that only lends the pacing, the daily limit and today's count to the forecast. It has no key
// and is never asked to send anything.
std::unique_ptr<core::VirusTotalClient> counting_client(const ActionContext& context) {
    core::VirusTotalClientOptions options;
    options.min_interval_seconds = std::max(CLI_MIN_INTERVAL_FLOOR, context.min_interval());
    options.clock = context.clock();
    return std::make_unique<core::VirusTotalClient>(std::string(), std::move(options));
}

void print_plan(ActionContext& context, core::Json payload, const core::RequestForecast& forecast,
                const std::string& subject_line) {
    if (context.as_json()) {
        payload["forecast"] = core::forecast_payload(forecast);
        context.out() << support::dump_json(payload) << "\n";
        context.out().flush();
        return;
    }
    for (const std::string& line : core::forecast_lines(forecast)) {
        context.out() << line << "\n";
    }
    context.out() << subject_line << "\n";
    context.out().flush();
}

}  // namespace

int run_folder_plan(ActionContext& context) {
    const core::AppSettings settings = core::SettingsStore().load();
    const auto client = counting_client(context);
    core::FolderRunnerOptions options;
    options.progress = context.progress_lines();
    options.clock = context.clock();
    options.store = std::make_shared<core::FolderRunStore>(fs::path(), settings.max_reports_per_subject,
                                                           context.clock(), false);
    core::FolderRunner runner(*client, std::move(options));
    const core::FolderRunPlan plan = runner.plan(context.path(), context.allow_upload(), context.stop());

    core::Json payload = core::Json::object();
    payload["message"] = core::forecast_headline(plan.forecast);
    payload["root"] = support::path_to_utf8(plan.root);
    payload["files_found"] = plan.files_found;
    payload["unique_files"] = plan.unique_files;
    payload["resumes"] = plan.resumes;
    payload["scan_errors"] = plan.scan_errors;
    std::string subject = "Ordner: " + support::path_to_utf8(plan.root) + "; " +
                          core::german_count(static_cast<long long>(plan.files_found)) + " EXE-Dateien, " +
                          core::german_count(static_cast<long long>(plan.unique_files)) +
                          " eindeutige Hashes";
    subject += plan.resumes ? "; der unterbrochene Lauf würde fortgesetzt." : ".";
    print_plan(context, std::move(payload), plan.forecast, subject);
    return 0;
}

int run_website_plan(ActionContext& context) {
    const std::string& address = context.argument();
    if (!is_website_address(address)) {
        context.err() << WEBSITE_ADDRESS_MESSAGE << std::endl;
        return 2;
    }
    const core::AppSettings settings = core::SettingsStore().load();
    const auto client = counting_client(context);
    core::WebsitePlanOptions options;
    const fs::path runs = core::data_dir() / "website-runs";
    std::error_code ec;
    if (fs::is_directory(runs, ec)) {
        options.store = std::make_shared<core::WebsiteScanStore>(runs, settings.max_reports_per_subject,
                                                                 context.clock(), false);
    }
    options.cache_dir = core::website_cache_directory(settings.website_cache_directory);
    options.clock = context.clock();
    options.progress = context.progress_lines();
    options.cancel = context.stop();
    core::WebsiteRunPlan plan;
    try {
        plan = core::plan_website_run(*client, address, context.allow_upload(), options);
    } catch (const std::invalid_argument& error) {
        context.err() << error.what() << std::endl;
        return 2;
    }

    core::Json payload = core::Json::object();
    payload["message"] = core::forecast_headline(plan.forecast);
    payload["base_url"] = plan.base_url;
    payload["files_found"] = plan.addresses;
    payload["unique_files"] = plan.unique_files;
    payload["not_cached"] = plan.not_cached;
    payload["last_run_at"] = plan.last_run_at;
    const std::string subject =
        "Webseite: " + plan.base_url + "; " + core::german_count(static_cast<long long>(plan.addresses)) +
        " EXE-Adressen des letzten Laufs, " + core::german_count(static_cast<long long>(plan.unique_files)) +
        " eindeutige Dateien, davon " + core::german_count(static_cast<long long>(plan.not_cached)) +
        " nicht zwischengespeichert.";
    print_plan(context, std::move(payload), plan.forecast, subject);
    return 0;
}

std::function<void(const core::RequestForecast&)> RunForecastNotes::callback() {
    return [this, kept = forecast_](const core::RequestForecast& forecast) {
        *kept = forecast;
        for (const std::string& line : core::forecast_lines(forecast)) {
            context_.err() << line << "\n";
        }
        context_.err().flush();
    };
}

void RunForecastNotes::compare(long long sent) const {
    if (*forecast_) {
        context_.err() << core::forecast_comparison(**forecast_, sent) << std::endl;
    }
}

}  // namespace mcd::cli
