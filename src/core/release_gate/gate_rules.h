#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mcd::core {

// A release policy or allow file that cannot be used; the text is a German sentence for the user.
class GateConfigError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class GateRuleKind { any, engines, percent, major, new_detection, unknown };

// One rule of --fail-on: what makes a file stop the release.
struct GateRule {
    GateRuleKind kind = GateRuleKind::any;
    double value = 0;  // N of engines:N, P of percent:P
    std::string text;  // as the user wrote it, lower case ("engines:3")
};

// "any,engines:3,percent:15,major,new,unknown" in any order and letter case; raises GateConfigError for an
// empty list, an unknown rule or a bad number.
std::vector<GateRule> parse_gate_rules(std::string_view text);

// The vendors whose verdict alone stops a release under the rule "major": the engines of the largest
// desktop and enterprise products, as the service names them. The settings' `release_major_vendors`
// replaces this list when it is not empty.
const std::vector<std::string>& default_major_vendors();

// Whether `engine` is one of `vendors` (letter case ignored).
bool is_major_vendor(std::string_view engine, const std::vector<std::string>& vendors);

}  // namespace mcd::core
