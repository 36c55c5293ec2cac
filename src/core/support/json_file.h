#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace mcd::support {

using Json = nlohmann::ordered_json;

enum class JsonLayout {
    indented,  // indent 2, ": " after names
    one_line,  // one line, ", " between members and elements, ": " after names
};

struct JsonWriteOptions {
    JsonLayout layout = JsonLayout::indented;
    bool final_newline = true;
    // Where the text is written before it replaces the target; empty means "<target>.tmp".
    std::filesystem::path temp_path;
};

// Text of a JSON value; non-ASCII characters as they are, invalid UTF-8 replaced by U+FFFD.
std::string dump_json(const Json& value, JsonLayout layout = JsonLayout::indented);

// Writes `content` to a temporary file beside the target, flushes it to disk and moves it over the target
// in one step, so readers see either the old or the new file. Throws std::filesystem::filesystem_error;
// a full disk or missing rights raise its StorageError (storage_error.h), and the target stays as it was.
void write_file_atomic(const std::filesystem::path& target, std::string_view content,
                       const std::filesystem::path& temp_path = {});

// The same for a text made piece by piece: `produce` hands each piece to the sink it is given, in order.
// Memory stays at one block, however long the file. What `produce` throws leaves the target as it was.
using TextSink = std::function<void(std::string_view piece)>;
void write_file_atomic_streamed(const std::filesystem::path& target,
                                const std::function<void(const TextSink&)>& produce,
                                const std::filesystem::path& temp_path = {});

void write_json_file(const std::filesystem::path& target, const Json& value,
                     const JsonWriteOptions& options = {});

// The file's bytes, or nothing when it is missing or unreadable.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

// The parsed file, or nothing when it is missing, unreadable or not valid JSON.
std::optional<Json> read_json_file(const std::filesystem::path& path);

// Parses text; nothing when it is not valid JSON.
std::optional<Json> parse_json(std::string_view text);

}  // namespace mcd::support
