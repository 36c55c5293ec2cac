#include "core/release_gate/settings_gate.h"

#include <exception>
#include <functional>
#include <string_view>
#include <vector>

#include "core/setup/settings.h"
#include "core/support/text.h"
#include "core/tracking/report_tracker.h"
#include "core/tracking/run_changes.h"

namespace mcd::core {

namespace {

constexpr const char* NOT_CHECKED = "Freigabe: nicht geprüft – ";

std::string verdict_line(const AppSettings& settings, std::chrono::system_clock::time_point now,
                         const std::function<std::vector<GateFile>()>& files,
                         const std::function<RunChanges()>& changes) {
    std::optional<GatePolicy> policy;
    try {
        policy = settings_gate_policy(settings, now);
    } catch (const GateConfigError& error) {
        return NOT_CHECKED + std::string(error.what());
    }
    if (!policy) {
        return {};
    }
    try {
        const RunChanges since = changes();
        ReportTracker tracker;
        policy->changes = &since;
        policy->tracker = &tracker;
        return evaluate_release_gate(files(), *policy).lines().front();
    } catch (const std::exception& error) {
        // The run itself is saved; only its verdict is missing (an unreadable earlier run, say).
        return NOT_CHECKED + std::string(error.what());
    }
}

}  // namespace

std::optional<GatePolicy> settings_gate_policy(const AppSettings& settings,
                                               std::chrono::system_clock::time_point now) {
    if (support::trim(settings.release_fail_on).empty()) {
        return std::nullopt;
    }
    GatePolicy policy;
    try {
        policy.rules = parse_gate_rules(settings.release_fail_on);
    } catch (const GateConfigError& error) {
        // The parser speaks of the command line's option; the settings name the rules themselves.
        std::string text = error.what();
        constexpr std::string_view option = "--fail-on: ";
        if (text.starts_with(option)) {
            text.replace(0, option.size(), "Freigaberegeln: ");
        }
        throw GateConfigError(text);
    }
    if (const std::string allow = support::trim(settings.release_allow_file); !allow.empty()) {
        policy.allow = read_allow_list(support::utf8_to_path(allow));
    }
    if (!settings.release_major_vendors.empty()) {
        policy.major_vendors = settings.release_major_vendors;
    }
    policy.today = utc_day(now);
    return policy;
}

std::string folder_release_verdict(const AppSettings& settings, const FolderRunResult& result,
                                   const FolderRunStore& store, std::chrono::system_clock::time_point now) {
    return verdict_line(
        settings, now, [&] { return folder_gate_files(result); },
        [&] { return folder_run_changes(result, store); });
}

std::string website_release_verdict(const AppSettings& settings, const WebsiteRunResult& result,
                                    const WebsiteScanStore& store,
                                    std::chrono::system_clock::time_point now) {
    return verdict_line(
        settings, now, [&] { return website_gate_files(result); },
        [&] { return website_run_changes(result, store); });
}

}  // namespace mcd::core
