#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/json_file.h"

namespace mcd::support {

// Linear, order-keeping reading of large JSON files (run states, the report cache, case files).
//
// nlohmann's ordered_json looks every member name up one by one while it parses, which makes a file of
// many thousands of members quadratic, and parsing a whole file of hundreds of megabytes at once needs
// several times its size in memory. So a large file is read block by block: a small scanner only finds
// where the top-level members (and, on request, the items of one of them) begin and end, and every such
// piece is parsed on its own by simdjson, which checks it completely. Memory stays at the result plus one
// piece.

// What the scanner hands out. Returning false from a callback stops the reading early (a success).
struct JsonObjectVisitor {
    // Whether the items of this top-level member are handed out one by one instead of the whole value.
    std::function<bool(std::string_view key)> expand;
    // A top-level member that is not expanded: its name and the raw text of its value.
    std::function<bool(std::string_view key, std::string_view raw_value)> member;
    // The same with the byte offset of the raw value in the file or text; when set, `member` is not called.
    std::function<bool(std::string_view key, std::string_view raw_value, std::uint64_t offset)> member_at;
    // The start of an expanded member: '{' or '['.
    std::function<bool(std::string_view key, char bracket)> open;
    // One item of an expanded member: its name (empty for array elements) and its raw text.
    std::function<bool(std::string_view key, std::string_view item_key, std::string_view raw_item)> item;
    // The end of an expanded member.
    std::function<bool(std::string_view key)> close;
};

enum class JsonVisit {
    complete,   // the whole object was read
    stopped,    // a callback ended the reading
    malformed,  // missing, unreadable, not an object or broken (the callbacks may have seen a part)
};

// Reads the JSON object in a file piece by piece.
JsonVisit visit_json_object_file(const std::filesystem::path& path, const JsonObjectVisitor& visitor);
// The same for text in memory.
JsonVisit visit_json_object_text(std::string_view text, const JsonObjectVisitor& visitor);

// Parses one JSON text in linear time, keeping member order (a repeated name keeps its first place and
// takes the last value, as nlohmann's parser does). Nothing when the text is not valid JSON.
std::optional<Json> parse_json_linear(std::string_view text);

// Whether the text is valid JSON, by the same verdict as parse_json_linear, without building the value.
bool is_json(std::string_view text);

// The text of a JSON string value ("..." with escapes); nothing when it is not one.
std::optional<std::string> parse_json_string(std::string_view raw);

// A whole file parsed linearly; nothing when it is missing, unreadable or not valid JSON. Objects at the
// top level are read piece by piece, so the memory needed is about the result's.
std::optional<Json> read_json_file_linear(const std::filesystem::path& path);

// Joins the lines of an indented JSON text into one line (raw line feeds only occur between tokens in
// JSON: strings carry them escaped), dropping the indentation that follows each line feed.
std::string one_line_json(std::string_view indented);

// A fast 64-bit fingerprint of a text (not cryptographic): tells one snapshot from another.
std::uint64_t text_fingerprint(std::string_view text);

}  // namespace mcd::support
