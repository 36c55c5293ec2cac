#include "cli/release_gate_command.h"

#include <ostream>

#include "cli/actions.h"
#include "core/release_gate/release_reports.h"
#include "core/release_gate/release_status_page.h"
#include "core/setup/config.h"
#include "core/setup/settings.h"
#include "core/support/clock.h"
#include "core/support/json_file.h"
#include "core/support/text.h"

namespace mcd::cli {

namespace fs = std::filesystem;

namespace {

fs::path typed_path(const std::string& typed) {
    return support::utf8_to_path(typed);
}

std::chrono::system_clock::time_point now_of(const ActionContext& context) {
    return context.clock() != nullptr ? context.clock()->now() : std::chrono::system_clock::now();
}

}  // namespace

ReleaseGate::ReleaseGate(const ActionContext& context, const GateRequest& request) : request_(request) {
    if (request_.fail_on) {
        policy_.rules = core::parse_gate_rules(*request_.fail_on);
    }
    if (request_.allow) {
        if (!request_.fail_on) {
            throw core::GateConfigError("--allow ist nur zusammen mit --fail-on zulässig.");
        }
        policy_.allow = core::read_allow_list(typed_path(*request_.allow));
    }
    if (const auto vendors = core::SettingsStore().load().release_major_vendors; !vendors.empty()) {
        policy_.major_vendors = vendors;
    }
    policy_.today = core::utc_day(now_of(context));
}

std::optional<core::GateVerdict> ReleaseGate::evaluate(const std::vector<core::GateFile>& files,
                                                       const core::RunChanges& changes,
                                                       core::ReportTracker& tracker) const {
    if (!wanted()) {
        return std::nullopt;
    }
    core::GatePolicy policy = policy_;
    policy.changes = &changes;
    policy.tracker = &tracker;
    return core::evaluate_release_gate(files, policy);
}

int ReleaseGate::finish(const ActionContext& context, const std::optional<core::GateVerdict>& verdict,
                        int status) const {
    if (!verdict) {
        return status;
    }
    std::ostream& out = context.out();
    if (request_.fail_on && !context.as_json()) {
        for (const std::string& line : verdict->lines()) {
            out << line << "\n";
        }
    }
    const std::string target = context.argument();
    if (request_.sarif) {
        support::write_file_atomic(typed_path(*request_.sarif),
                                   support::dump_json(core::sarif_log(*verdict, core::APP_VERSION)) + "\n");
    }
    if (request_.junit) {
        support::write_file_atomic(typed_path(*request_.junit), core::junit_xml(*verdict, target));
    }
    if (request_.summary_md) {
        const fs::path page = typed_path(*request_.summary_md);
        const std::string before = support::read_text_file(page).value_or(std::string());
        support::write_file_atomic(
            page, core::replace_marked_block(
                      before, core::release_status_markdown(*verdict, target, now_of(context))));
    }
    for (const auto& [option, value] :
         {std::pair{"SARIF", request_.sarif}, std::pair{"JUnit", request_.junit},
          std::pair{"Zusammenfassung", request_.summary_md}}) {
        if (value && !context.as_json()) {
            out << option << ": " << *value << "\n";
        }
    }
    out.flush();
    return verdict->refused() ? core::RELEASE_REFUSED_STATUS : status;
}

}  // namespace mcd::cli
