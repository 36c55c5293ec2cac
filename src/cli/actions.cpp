#include "cli/actions.h"

#include <algorithm>
#include <ostream>

#include "cli/auto_command.h"
#include "cli/check_command.h"
#include "cli/folder_command.h"
#include "cli/key_command.h"
#include "cli/output.h"
#include "cli/quota_command.h"
#include "cli/tracking_commands.h"
#include "cli/website_command.h"
#include "core/service/vt_client.h"
#include "core/setup/config.h"
#include "core/tracking/report_tracker.h"

namespace mcd::cli {

namespace {

std::string missing_key_text(const core::ApiKeyLookup& lookup) {
    std::string text;
    for (const std::string& line : missing_key_lines(lookup)) {
        text += (text.empty() ? "" : "\n") + line;
    }
    return text;
}

}  // namespace

std::unique_ptr<core::VirusTotalClient> _client(double min_interval, std::ostream& err, support::Clock* clock,
                                                std::shared_ptr<core::ReportTracker> tracker) {
    const core::ApiKeyLookup lookup = core::lookup_api_key();
    if (!lookup.key) {
        throw VirusTotalError(missing_key_text(lookup));
    }
    const auto& key = lookup.key;
    if (!core::api_key_looks_valid(key->value)) {
        throw VirusTotalError("Der API-Schlüssel aus " + key->source +
                              " hat nicht die Form eines VirusTotal-Schlüssels (64 Hexadezimalziffern); "
                              "bitte den Schlüssel aus dem VirusTotal-Konto vollständig übernehmen.");
    }
    core::VirusTotalClientOptions options;
    options.min_interval_seconds = std::max(CLI_MIN_INTERVAL_FLOOR, min_interval);
    options.progress = [&err](const std::string& message) { err << message << std::endl; };
    options.clock = clock;
    if (tracker) {
        options.on_report = core::tracking_observer(std::move(tracker));
    }
    return std::make_unique<core::VirusTotalClient>(key->value, std::move(options));
}

std::vector<Action> available_actions() {
    return {check_action(), auto_action(),    folder_action(),    website_action(),
            quota_action(), recheck_action(), mark_sent_action(), reports_status_action()};
}

ActionContext::ActionContext(std::string argument, std::filesystem::path path, ActionSettings settings,
                             std::ostream& out, std::ostream& err)
    : argument_(std::move(argument)),
      path_(std::move(path)),
      settings_(std::move(settings)),
      out_(out),
      err_(err) {}

ActionContext::~ActionContext() {
    close_client();
}

core::VirusTotalClient& ActionContext::client() {
    if (borrowed_ != nullptr) {
        return *borrowed_;
    }
    if (!client_) {
        client_ = _client(settings_.min_interval, err_, settings_.clock, shared_tracker());
    }
    return *client_;
}

core::ReportTracker& ActionContext::tracker() {
    return *shared_tracker();
}

std::shared_ptr<core::ReportTracker> ActionContext::shared_tracker() {
    if (!tracker_) {
        tracker_ = std::make_shared<core::ReportTracker>(std::filesystem::path(), settings_.clock);
    }
    return tracker_;
}

core::ProgressCallback ActionContext::progress_lines() const {
    return [&err = err_](const std::string&, const std::string& message, int percent) {
        // One write per line: standard error writes every insertion at once, and a large folder gives
        // tens of thousands of lines.
        std::string line = progress_line(percent, message);
        line += '\n';
        err << line << std::flush;
    };
}

void ActionContext::close_client() {
    if (client_) {
        client_->close();
        client_.reset();
    }
}

}  // namespace mcd::cli
