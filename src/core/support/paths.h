#pragma once

#include <filesystem>
#include <string>

namespace mcd::support {

// A path as the platform compares file names, for map keys, equality and the run-state key. On Windows:
// the path's UTF-8 text with forward slashes turned into backslashes and every UTF-16 unit in lower case
// by the one-to-one mapping names are matched with on NTFS (so "C:\Maße" and "C:\Masse", two folders
// there, keep different keys, unlike full case folding); a letter whose lower case would join another
// name class (the Kelvin sign, "İ") keeps its upper case. Elsewhere: the path's own bytes, since names
// are case-sensitive and two names may differ only in bytes that are not UTF-8. Nothing is resolved or
// normalised beyond that; callers make the path absolute or normal as they need.
std::string path_compare_key(const std::filesystem::path& path);

// "~" or a text starting with "~/" or "~\\" with the leading "~" replaced by `home`'s UTF-8 text; any other
// text ("~user" forms too), and every text when `home` is empty, stays as it is.
std::string expand_home(std::string text, const std::filesystem::path& home);

// The path made absolute against the current folder, nothing resolved or normalised; the path as it is
// when the current folder cannot be read. Callers normalise (lexically_normal) or resolve it as they need.
std::filesystem::path make_absolute(const std::filesystem::path& path);

}  // namespace mcd::support
