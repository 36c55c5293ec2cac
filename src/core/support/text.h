#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mcd::support {

// Removes white space at both ends (ASCII white space and the Unicode spaces U+0085, U+00A0, U+2000…).
std::string trim(std::string_view text);

// A whole decimal number written as text, white space around it allowed ("  42 ", "-7"); nothing for an
// empty text or one with anything else in it. Beyond the range it is held at LLONG_MIN or LLONG_MAX.
std::optional<long long> whole_number_text(std::string_view text);

// Full Unicode case folding ("ß" becomes "ss", "Avast" and "avast" compare equal). Invalid UTF-8 is
// folded byte for byte after replacement.
std::string casefold(std::string_view text);

bool is_valid_utf8(std::string_view text);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string sanitize_utf8(std::string_view text);

std::string to_lower_ascii(std::string_view text);

bool starts_with_ascii_ci(std::string_view text, std::string_view prefix);

// A path as UTF-8 text for display and JSON (invalid sequences replaced), and the reverse.
std::string path_to_utf8(const std::filesystem::path& path);
std::filesystem::path utf8_to_path(std::string_view text);

// Lower-case hexadecimal digits of the bytes.
std::string to_hex(std::string_view bytes);

// The items with the separator between them; an empty item at the start adds no separator.
std::string joined(const std::vector<std::string>& items, std::string_view separator = ", ");

// Text for XML and HTML content and attribute values: the five markup characters as entities, control
// characters other than tab and line breaks (not allowed in XML 1.0) as "?".
std::string xml_escaped(std::string_view text);

// Text for a cell of a Markdown table: "|" would end the cell and a line break the row.
std::string markdown_cell(std::string_view text);

}  // namespace mcd::support
