#include "core/release_gate/allow_list.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/release_gate/gate_rules.h"
#include "core/support/paths.h"
#include "core/support/text.h"

namespace mcd::core {

namespace {

std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

std::string separators_as_slash(std::string_view text) {
    std::string result(text);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

bool glob_at(std::string_view pattern, std::string_view path) {
    if (pattern.empty()) {
        return path.empty();
    }
    if (pattern.substr(0, 3) == "**/") {
        // Zero or more whole segments.
        if (glob_at(pattern.substr(3), path)) {
            return true;
        }
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (path[i] == '/' && glob_at(pattern.substr(3), path.substr(i + 1))) {
                return true;
            }
        }
        return false;
    }
    if (pattern.substr(0, 2) == "**") {
        for (std::size_t i = 0; i <= path.size(); ++i) {
            if (glob_at(pattern.substr(2), path.substr(i))) {
                return true;
            }
        }
        return false;
    }
    if (pattern.front() == '*') {
        for (std::size_t i = 0; i <= path.size(); ++i) {
            if (glob_at(pattern.substr(1), path.substr(i))) {
                return true;
            }
            if (i < path.size() && path[i] == '/') {
                return false;
            }
        }
        return false;
    }
    if (path.empty()) {
        return false;
    }
    if ((pattern.front() == '?' && path.front() != '/') || pattern.front() == path.front()) {
        return glob_at(pattern.substr(1), path.substr(1));
    }
    return false;
}

bool is_date(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    const int month = std::stoi(text.substr(5, 2));
    const int day = std::stoi(text.substr(8, 2));
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

bool is_sha256(const std::string& text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::size_t line_of(std::string_view text, std::size_t offset) {
    return 1 + static_cast<std::size_t>(std::count(
                   text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(offset, text.size())),
                   '\n'));
}

// The lines where the list's elements begin, found by a scan that skips strings.
std::vector<std::size_t> element_lines(std::string_view text) {
    std::vector<std::size_t> lines;
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    bool expect_element = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            continue;
        }
        if (depth == 1 && expect_element && c != ']') {
            lines.push_back(line_of(text, i));
            expect_element = false;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            ++depth;
            if (depth == 1 && c == '[') {
                expect_element = true;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == ',' && depth == 1) {
            expect_element = true;
        }
    }
    return lines;
}

std::string text_member(const nlohmann::json& entry, const char* name, const std::string& where) {
    const auto found = entry.find(name);
    if (found == entry.end() || found->is_null()) {
        return {};
    }
    if (!found->is_string()) {
        throw GateConfigError(where + ": „" + name + "“ muss ein Text sein.");
    }
    return support::trim(found->get<std::string>());
}

}  // namespace

bool glob_matches(std::string_view pattern, std::string_view path) {
    return glob_at(separators_as_slash(pattern), separators_as_slash(path));
}

bool AllowEntry::matches(std::string_view file_sha256, const std::vector<std::string>& places,
                         std::string_view detecting_engine) const {
    if (engine != "*" && lower(engine) != lower(detecting_engine)) {
        return false;
    }
    if (!sha256.empty()) {
        return sha256 == lower(file_sha256);
    }
    return std::any_of(places.begin(), places.end(),
                       [&](const std::string& place) { return glob_matches(path, place); });
}

std::vector<AllowEntry> parse_allow_list(std::string_view text, const std::string& file_name) {
    nlohmann::json data;
    try {
        data = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        throw GateConfigError("Freigabeliste " + file_name + ", Zeile " +
                              std::to_string(line_of(text, error.byte == 0 ? 0 : error.byte - 1)) +
                              ": kein gültiges JSON.");
    }
    if (!data.is_array()) {
        throw GateConfigError("Freigabeliste " + file_name +
                              ", Zeile 1: erwartet wird eine JSON-Liste [ … ].");
    }
    const std::vector<std::size_t> lines = element_lines(text);
    std::vector<AllowEntry> entries;
    for (std::size_t i = 0; i < data.size(); ++i) {
        AllowEntry entry;
        entry.line = i < lines.size() ? lines[i] : 1;
        const std::string where = "Freigabeliste " + file_name + ", Zeile " + std::to_string(entry.line);
        const nlohmann::json& item = data[i];
        if (!item.is_object()) {
            throw GateConfigError(where + ": jeder Eintrag muss ein Objekt { … } sein.");
        }
        entry.sha256 = lower(text_member(item, "sha256", where));
        entry.path = text_member(item, "path", where);
        entry.engine = text_member(item, "engine", where);
        entry.reason = text_member(item, "reason", where);
        entry.until = text_member(item, "until", where);
        entry.report = lower(text_member(item, "report", where));
        if (entry.sha256.empty() == entry.path.empty()) {
            throw GateConfigError(where + ": genau eines von „sha256“ und „path“ ist nötig.");
        }
        if (!entry.sha256.empty() && !is_sha256(entry.sha256)) {
            throw GateConfigError(where + ": „sha256“ ist kein SHA-256-Wert (64 Hexadezimalzeichen).");
        }
        if (entry.engine.empty()) {
            throw GateConfigError(where + ": „engine“ fehlt (ein Engine-Name oder * für alle).");
        }
        if (entry.reason.empty()) {
            throw GateConfigError(where + ": „reason“ fehlt; jede Freigabe braucht eine Begründung.");
        }
        if (!is_date(entry.until)) {
            throw GateConfigError(where + ": „until“ muss ein Datum der Form JJJJ-MM-TT sein.");
        }
        if (!entry.report.empty() && !is_sha256(entry.report)) {
            throw GateConfigError(where + ": „report“ muss der SHA-256-Wert der verfolgten Datei sein.");
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<AllowEntry> read_allow_list(const std::filesystem::path& file) {
    const std::string name = support::path_to_utf8(file);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw GateConfigError("Freigabeliste nicht lesbar: " + name);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse_allow_list(text.str(), name);
}

}  // namespace mcd::core
