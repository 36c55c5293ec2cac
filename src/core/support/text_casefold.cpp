// Case folding lives apart from the rest of text.cpp because it is the one text function that needs
// utf8proc's Unicode tables.
#include "core/support/text.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

namespace mcd::support {

std::string casefold(std::string_view text) {
    const std::string clean = is_valid_utf8(text) ? std::string(text) : sanitize_utf8(text);
    bool ascii = true;
    for (const char c : clean) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        return to_lower_ascii(clean);
    }
    utf8proc_uint8_t* folded = nullptr;
    const auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(clean.data()),
                                static_cast<utf8proc_ssize_t>(clean.size()), &folded, UTF8PROC_CASEFOLD);
    if (n < 0 || folded == nullptr) {
        return to_lower_ascii(clean);
    }
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(folded, &std::free);
    return std::string(reinterpret_cast<const char*>(folded), static_cast<std::size_t>(n));
}

}  // namespace mcd::support
