#include "cli/website_command.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <stop_token>

#include "cli/output.h"
#include "core/setup/settings.h"
#include "core/support/json_file.h"
#include "core/support/text.h"
#include "core/website_workflow/cache_manager.h"
#include "core/website_workflow/runner.h"

namespace mcd::cli {

namespace {

constexpr std::uint64_t BYTES_PER_GIB = 1073741824;

}  // namespace

bool is_website_address(std::string_view address) {
    return support::starts_with_ascii_ci(address, "https://") ||
           support::starts_with_ascii_ci(address, "http://");
}

core::Json website_payload(const core::WebsiteRunResult& result) {
    core::Json results = core::Json::array();
    for (const core::WebsiteFileResult& record : result.records) {
        core::Json item = core::Json::object();
        item["status"] = record.status;
        item["source_urls"] = record.all_urls();
        item["sha256"] = record.sha256();
        item["uploaded"] = record.uploaded;
        item["detections"] = record.detection_count();
        item["engines"] = record.report ? record.report->engine_count() : 0;
        item["permalink"] = record.report_url();
        item["error"] = record.error;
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

void print_website_result(std::ostream& out, const core::WebsiteRunResult& result, bool as_json) {
    if (as_json) {
        out << support::dump_json(website_payload(result)) << "\n";
        return;
    }
    out << result.message() << "\n";
    out << "Laufstand: " << (result.state_path ? support::path_to_utf8(*result.state_path) : std::string())
        << "\n";
}

core::WebsiteScanRunnerOptions website_runner_options(const core::AppSettings& settings,
                                                      const core::ProgressCallback& progress) {
    core::WebsiteScanRunnerOptions options;
    options.progress = progress;
    options.cache_dir = core::website_cache_directory(settings.website_cache_directory);
    options.cache_max_bytes =
        static_cast<std::uint64_t>(std::max(settings.website_cache_max_gib, 1)) * BYTES_PER_GIB;
    options.cache_max_age_days = settings.website_cache_max_age_days;
    options.store =
        std::make_shared<core::WebsiteScanStore>(std::filesystem::path(), settings.max_reports_per_subject);
    return options;
}

int run_website_command(const std::string& address, const std::function<core::VirusTotalClient&()>& client,
                        bool allow_upload, bool as_json, std::ostream& out, std::ostream& err,
                        const core::ProgressCallback& progress) {
    if (!is_website_address(address)) {
        err << WEBSITE_ADDRESS_MESSAGE << "\n";
        return 2;
    }
    core::VirusTotalClient& vt = client();
    core::WebsiteScanRunner runner(vt, website_runner_options(core::SettingsStore().load(), progress));
    core::WebsiteRunResult result;
    try {
        // Nothing on the command line can cancel the run.
        result = runner.run(address, allow_upload, std::stop_token{});
    } catch (const std::invalid_argument& error) {
        err << error.what() << "\n";
        return 2;
    }
    print_website_result(out, result, as_json);
    return result.errors() == 0 ? 0 : 5;
}

Action website_action() {
    Action action;
    action.option = std::string(WEBSITE_OPTION);
    action.value_name = std::string(WEBSITE_VALUE_NAME);
    action.help = std::string(WEBSITE_HELP);
    action.kind = ArgumentKind::text;
    action.accepts_allow_upload = true;
    action.run = [](ActionContext& context) {
        return run_website_command(
            context.argument(), [&context]() -> core::VirusTotalClient& { return context.client(); },
            context.allow_upload(), context.as_json(), context.out(), context.err(),
            context.progress_lines());
    };
    return action;
}

}  // namespace mcd::cli
