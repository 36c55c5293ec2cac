#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mcd::core {

// One known false positive the release may live with for a while.
struct AllowEntry {
    std::size_t line = 0;  // where the entry begins in the file, for the messages
    std::string sha256;    // lower case; empty when `path` names the file
    std::string path;      // a glob relative to the root ("bin/*.exe", "**/setup.exe"); empty with sha256
    std::string engine;    // the engine as the service names it; "*" for every engine
    std::string reason;
    std::string until;   // "YYYY-MM-DD": allowed up to and including this day (UTC)
    std::string report;  // the SHA-256 of the tracked file whose report must stay open; empty: none

    // Whether the entry is about this detection (letter case of engine and hash ignored).
    bool matches(std::string_view file_sha256, const std::vector<std::string>& places,
                 std::string_view detecting_engine) const;
};

// Reads an allow file: a JSON list of objects with "sha256" or "path", "engine", "reason", "until" and
// an optional "report". Raises GateConfigError naming the file and the line for unreadable text, bad JSON
// or a bad entry.
std::vector<AllowEntry> read_allow_list(const std::filesystem::path& file);
std::vector<AllowEntry> parse_allow_list(std::string_view text, const std::string& file_name);

// "*" matches within one path segment, "**" any number of segments, "?" one character; "/" and "\"
// count as the same separator.
bool glob_matches(std::string_view pattern, std::string_view path);

}  // namespace mcd::core
