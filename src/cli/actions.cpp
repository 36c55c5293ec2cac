#include "cli/actions.h"

#include <algorithm>
#include <ostream>

#include "cli/output.h"
#include "cli/website_command.h"
#include "core/service/vt_client.h"
#include "core/setup/config.h"

namespace mcd::cli {

namespace {

// The command line never paces faster than this, whatever --min-interval says.
constexpr double CLI_MIN_INTERVAL_FLOOR = 15.2;

}  // namespace

std::unique_ptr<core::VirusTotalClient> _client(double min_interval, std::ostream& err,
                                                support::Clock* clock) {
    const auto key = core::find_api_key();
    if (!key || !core::api_key_looks_valid(key->value)) {
        throw VirusTotalError("VT_API_KEY wurde nicht als gültige Windows-Umgebungsvariable gefunden.");
    }
    core::VirusTotalClientOptions options;
    options.min_interval_seconds = std::max(CLI_MIN_INTERVAL_FLOOR, min_interval);
    options.progress = [&err](const std::string& message) { err << message << std::endl; };
    options.clock = clock;
    return std::make_unique<core::VirusTotalClient>(key->value, std::move(options));
}

std::vector<Action> available_actions() {
    return {check_action(), auto_action(), folder_action(), website_action()};
}

ActionContext::ActionContext(std::string argument, std::filesystem::path path, bool allow_upload,
                             bool as_json, double min_interval, std::ostream& out, std::ostream& err,
                             support::Clock* clock)
    : argument_(std::move(argument)),
      path_(std::move(path)),
      allow_upload_(allow_upload),
      as_json_(as_json),
      min_interval_(min_interval),
      out_(out),
      err_(err),
      clock_(clock) {}

ActionContext::~ActionContext() {
    close_client();
}

core::VirusTotalClient& ActionContext::client() {
    if (!client_) {
        client_ = _client(min_interval_, err_, clock_);
    }
    return *client_;
}

core::ProgressCallback ActionContext::progress_lines() const {
    return [&err = err_](const std::string&, const std::string& message, int percent) {
        err << progress_line(percent, message) << std::endl;
    };
}

void ActionContext::close_client() {
    if (client_) {
        client_->close();
        client_.reset();
    }
}

}  // namespace mcd::cli
