#include "faults.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

namespace mcd::standin {
namespace {

using Json = nlohmann::ordered_json;

std::optional<std::string> read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int int_member(const Json& rule, const char* name, int fallback, int minimum) {
    const auto it = rule.find(name);
    if (it == rule.end() || it->is_null()) {
        return fallback;
    }
    if (!it->is_number_integer() || it->get<long long>() < minimum) {
        throw std::runtime_error(std::string("\"") + name + "\" must be a whole number of at least " +
                                 std::to_string(minimum));
    }
    return static_cast<int>(std::min<long long>(it->get<long long>(), 1'000'000'000));
}

}  // namespace

FaultSet::FaultSet(std::filesystem::path file, int max_hang_ms)
    : file_(std::move(file)), max_hang_ms_(max_hang_ms) {
    std::error_code error;
    if (!std::filesystem::exists(file_, error)) {
        return;  // rules may come later: the file is read as soon as it appears
    }
    const auto text = read_text(file_);
    if (!text) {
        throw std::runtime_error("faults: cannot read " + file_.string());
    }
    try {
        rules_ = parse(*text);
    } catch (const std::exception& problem) {
        throw std::runtime_error("faults: " + file_.string() + ": " + problem.what());
    }
    stamp_ = std::filesystem::last_write_time(file_, error);
    size_ = std::filesystem::file_size(file_, error);
}

std::vector<FaultSet::Rule> FaultSet::parse(const std::string& text) const {
    const Json root = Json::parse(text);
    if (!root.is_array()) {
        throw std::runtime_error("must be a JSON list of rules");
    }
    std::vector<Rule> rules;
    for (const Json& entry : root) {
        const std::string where = "rule " + std::to_string(rules.size()) + ": ";
        try {
            if (!entry.is_object()) {
                throw std::runtime_error("must be an object");
            }
            Rule rule;
            rule.method = entry.value("method", std::string());
            std::transform(rule.method.begin(), rule.method.end(), rule.method.begin(), [](char c) {
                return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
            });
            rule.path = std::regex(entry.value("path", std::string(".*")), std::regex::ECMAScript);
            FaultAction& action = rule.action;
            action.rule_index = rules.size();
            action.status = int_member(entry, "status", 0, 0);
            if (const auto it = entry.find("headers"); it != entry.end()) {
                if (!it->is_object()) {
                    throw std::runtime_error("\"headers\" must be an object of texts");
                }
                for (const auto& [name, value] : it->items()) {
                    action.headers.emplace_back(name,
                                                value.is_string() ? value.get<std::string>() : value.dump());
                }
            }
            if (const auto it = entry.find("body"); it != entry.end() && !it->is_null()) {
                // Raw text is sent as it is (it may be broken JSON on purpose); other values as JSON.
                action.body = it->is_string() ? it->get<std::string>() : it->dump();
            }
            action.content_type = entry.value("content_type", std::string("application/json"));
            action.delay_ms = int_member(entry, "delay_ms", 0, 0);
            action.hang = entry.value("hang", false);
            action.hang_ms = std::min(int_member(entry, "hang_ms", max_hang_ms_, 0), max_hang_ms_);
            action.close = entry.value("close", false);
            if (entry.contains("stall_after_bytes")) {
                action.stall_after_bytes =
                    static_cast<std::size_t>(int_member(entry, "stall_after_bytes", 0, 0));
                if (action.status == 0) {
                    throw std::runtime_error("\"stall_after_bytes\" needs \"status\" and \"body\"");
                }
            }
            action.trickle_bytes_per_second = int_member(entry, "trickle_bytes_per_second", 0, 0);
            if (action.trickle_bytes_per_second > 0 && (action.status == 0 || action.stall_after_bytes)) {
                throw std::runtime_error(
                    "\"trickle_bytes_per_second\" needs \"status\" and \"body\", without "
                    "\"stall_after_bytes\"");
            }
            action.lose_answer = entry.value("lose_answer", false);
            if (action.lose_answer && (action.status != 0 || action.hang || action.close)) {
                throw std::runtime_error("\"lose_answer\" goes with no \"status\", \"hang\" or \"close\"");
            }
            rule.skip = int_member(entry, "skip", 0, 0);
            if (entry.contains("times") && !entry["times"].is_null()) {
                rule.times = int_member(entry, "times", 0, 0);
            }
            rules.push_back(std::move(rule));
        } catch (const std::regex_error& problem) {
            throw std::runtime_error(where + "\"path\" is not a valid regular expression: " + problem.what());
        } catch (const std::exception& problem) {
            throw std::runtime_error(where + problem.what());
        }
    }
    return rules;
}

void FaultSet::reload_if_changed() {
    if (file_.empty()) {
        return;
    }
    std::error_code error;
    const auto stamp = std::filesystem::last_write_time(file_, error);
    if (error) {
        if (stamp_) {
            rules_.clear();  // the file was removed: no more faults
            stamp_.reset();
        }
        return;
    }
    const auto size = std::filesystem::file_size(file_, error);
    if (stamp_ && *stamp_ == stamp && size_ == size) {
        return;
    }
    const auto text = read_text(file_);
    if (!text) {
        return;
    }
    try {
        rules_ = parse(*text);
        stamp_ = stamp;
        size_ = size;
        std::cerr << "vt-standin: " << rules_.size() << " fault rule(s) loaded\n";
    } catch (const std::exception& problem) {
        // Possibly caught half-written; keep the old rules and look again at the next request.
        std::cerr << "vt-standin: faults file ignored for now: " << problem.what() << "\n";
    }
}

std::optional<FaultAction> FaultSet::match(const std::string& method, const std::string& target) {
    const std::lock_guard lock(mutex_);
    reload_if_changed();
    for (Rule& rule : rules_) {
        if (!rule.method.empty() && rule.method != method) {
            continue;
        }
        if (!std::regex_search(target, rule.path)) {
            continue;
        }
        if (rule.times && rule.used >= *rule.times) {
            continue;
        }
        rule.seen += 1;
        if (rule.seen <= rule.skip) {
            continue;
        }
        rule.used += 1;
        return rule.action;
    }
    return std::nullopt;
}

}  // namespace mcd::standin
