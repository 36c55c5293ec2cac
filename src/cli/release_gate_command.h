#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/release_gate/release_gate.h"
#include "core/service/models.h"

namespace mcd::cli {

class ActionContext;

// The options of the release gate, as the user gave them (paths as typed).
struct GateRequest {
    std::optional<std::string> fail_on;     // --fail-on RULES
    std::optional<std::string> allow;       // --allow FILE
    std::optional<std::string> sarif;       // --sarif FILE
    std::optional<std::string> junit;       // --junit FILE
    std::optional<std::string> summary_md;  // --summary-md FILE

    bool wanted() const { return fail_on || allow || sarif || junit || summary_md; }
};

inline constexpr const char* FAIL_ON_HELP =
    "Zusammen mit --folder oder --website: Regeln, bei denen die Freigabe verweigert wird (Status 6), durch "
    "Kommas getrennt: any, engines:N, percent:P, major, new, unknown.";
inline constexpr const char* ALLOW_HELP =
    "Zusammen mit --fail-on: JSON-Liste bekannter Fehlalarme (sha256 oder path, engine, reason, until, "
    "report), die bis zu ihrem Datum nicht zählen.";

// Checks the request before the run: the rules parse, the allow file reads, the rules exist where an allow
// file is given. Raises core::GateConfigError (status 2) otherwise.
class ReleaseGate {
  public:
    ReleaseGate(const ActionContext& context, const GateRequest& request);

    bool wanted() const { return request_.wanted(); }
    // Decides over the run's files; nothing when no gate option was given.
    std::optional<core::GateVerdict> evaluate(const std::vector<core::GateFile>& files,
                                              const core::RunChanges& changes,
                                              core::ReportTracker& tracker) const;
    // After the run's output: the verdict lines (text form only, with --fail-on) and the files asked for.
    // Returns RELEASE_REFUSED_STATUS when the verdict refuses, else `status`.
    int finish(const ActionContext& context, const std::optional<core::GateVerdict>& verdict,
               int status) const;

  private:
    GateRequest request_;
    core::GatePolicy policy_;
};

}  // namespace mcd::cli
