#include "core/release_gate/gate_rules.h"

#include <charconv>
#include <cmath>

#include "core/support/text.h"

namespace mcd::core {

namespace {

std::string lower(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

double rule_number(const std::string& rule, std::string_view number, bool whole, double low, double high) {
    double value = 0;
    const auto [rest, problem] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || problem != std::errc() || rest != number.data() + number.size() ||
        !std::isfinite(value) || value < low || value > high || (whole && value != std::floor(value))) {
        throw GateConfigError(
            "--fail-on: „" + rule + "“ braucht " +
            (whole ? std::string("eine ganze Zahl ab 1") : std::string("eine Zahl über 0 bis 100")) + ".");
    }
    return value;
}

}  // namespace

std::vector<GateRule> parse_gate_rules(std::string_view text) {
    std::vector<GateRule> rules;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string_view part =
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const std::string rule = lower(support::trim(std::string(part)));
        start = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
        if (rule.empty()) {
            continue;
        }
        GateRule parsed;
        parsed.text = rule;
        const std::size_t colon = rule.find(':');
        const std::string name = rule.substr(0, colon);
        const std::string_view number =
            colon == std::string::npos ? std::string_view() : std::string_view(rule).substr(colon + 1);
        if (name == "engines" && colon != std::string::npos) {
            parsed.kind = GateRuleKind::engines;
            parsed.value = rule_number(rule, number, true, 1, 1000);
        } else if (name == "percent" && colon != std::string::npos) {
            parsed.kind = GateRuleKind::percent;
            parsed.value = rule_number(rule, number, false, 0.0001, 100);
        } else if (colon != std::string::npos) {
            throw GateConfigError("--fail-on: unbekannte Regel „" + rule +
                                  "“; möglich sind any, engines:N, percent:P, major, new und unknown.");
        } else if (rule == "any") {
            parsed.kind = GateRuleKind::any;
        } else if (rule == "major") {
            parsed.kind = GateRuleKind::major;
        } else if (rule == "new") {
            parsed.kind = GateRuleKind::new_detection;
        } else if (rule == "unknown") {
            parsed.kind = GateRuleKind::unknown;
        } else if (rule == "engines" || rule == "percent") {
            throw GateConfigError("--fail-on: „" + rule + "“ braucht eine Zahl, etwa " + rule +
                                  (rule == "engines" ? ":3." : ":15."));
        } else {
            throw GateConfigError("--fail-on: unbekannte Regel „" + rule +
                                  "“; möglich sind any, engines:N, percent:P, major, new und unknown.");
        }
        rules.push_back(std::move(parsed));
    }
    if (rules.empty()) {
        throw GateConfigError(
            "--fail-on erwartet mindestens eine Regel: any, engines:N, percent:P, major, new oder unknown.");
    }
    return rules;
}

const std::vector<std::string>& default_major_vendors() {
    static const std::vector<std::string> vendors = {
        "Microsoft",   "Kaspersky",   "BitDefender", "ESET-NOD32", "Avast",      "AVG",
        "Avira",       "Sophos",      "Symantec",    "McAfee",     "TrendMicro", "Malwarebytes",
        "CrowdStrike", "SentinelOne", "Google",      "Fortinet",   "F-Secure",   "Panda"};
    return vendors;
}

bool is_major_vendor(std::string_view engine, const std::vector<std::string>& vendors) {
    const std::string key = lower(engine);
    for (const std::string& vendor : vendors) {
        if (lower(vendor) == key) {
            return true;
        }
    }
    return false;
}

}  // namespace mcd::core
