#include "core/support/paths.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <string_view>

#endif

#include "core/support/text.h"

namespace mcd::support {

std::filesystem::path make_absolute(const std::filesystem::path& path) {
    if (path.is_absolute()) {
        return path;
    }
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute;
}

std::string expand_home(std::string text, const std::filesystem::path& home) {
    if (text.empty() || text.front() != '~') {
        return text;
    }
    if (text.size() > 1 && text[1] != '/' && text[1] != '\\') {
        return text;
    }
    if (home.empty()) {
        return text;
    }
    return path_to_utf8(home) + text.substr(1);
}

#ifdef _WIN32
namespace {

// The invariant locale's simple case mapping, one UTF-16 unit to one; empty when the system refuses.
std::wstring mapped(std::wstring_view text, DWORD how) {
    if (text.empty()) {
        return {};
    }
    std::wstring out(text.size(), L'\0');
    const int length = static_cast<int>(text.size());
    const int written = LCMapStringEx(LOCALE_NAME_INVARIANT, how, text.data(), length, out.data(), length,
                                      nullptr, nullptr, 0);
    return written == length ? out : std::wstring();
}

}  // namespace

std::string path_compare_key(const std::filesystem::path& path) {
    std::wstring text = path.native();
    std::replace(text.begin(), text.end(), L'/', L'\\');
    // NTFS matches names through an upper-case table. The key is the lower case of each unit's upper
    // case wherever that stays in the same class (nearly every letter), else the upper case itself.
    const std::wstring upper = mapped(text, LCMAP_UPPERCASE);
    const std::wstring lower = mapped(upper, LCMAP_LOWERCASE);
    const std::wstring upper_again = mapped(lower, LCMAP_UPPERCASE);
    if (upper.size() != text.size() || lower.size() != text.size() || upper_again.size() != text.size()) {
        return path_to_utf8(std::filesystem::path(text));
    }
    std::wstring key(text.size(), L'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        key[i] = upper_again[i] == upper[i] ? lower[i] : upper[i];
    }
    return path_to_utf8(std::filesystem::path(key));
}
#else
std::string path_compare_key(const std::filesystem::path& path) {
    return path.native();
}
#endif

}  // namespace mcd::support
