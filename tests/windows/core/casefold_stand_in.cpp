// The Windows tests have no MinGW build of utf8proc, so instead of src/core/support/text_casefold.cpp they
// link this definition of the same function. It lowers the UTF-16 form with CharLowerBuffW, which agrees
// with full case folding for the texts these tests use (ASCII, umlauts) but not for every character
// (no "ß" to "ss").
#include "core/support/text.h"

#include <limits>
#include <string>

#include "platform/windows/win32_support.h"

namespace mcd::support {

std::string casefold(std::string_view text) {
    const std::string clean = is_valid_utf8(text) ? std::string(text) : sanitize_utf8(text);
    std::wstring wide = platform::win32::to_wide(clean);
    if (wide.empty() || wide.size() > std::numeric_limits<DWORD>::max()) {
        return to_lower_ascii(clean);
    }
    ::CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return platform::win32::to_utf8(wide);
}

}  // namespace mcd::support
