#include "core/support/text.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

namespace mcd::support {

namespace {

// Decodes one UTF-8 sequence at `pos`; returns its length or 0 when it is invalid.
std::size_t valid_sequence_length(std::string_view text, std::size_t pos) {
    utf8proc_int32_t code = 0;
    const auto* start = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos);
    const auto n = utf8proc_iterate(start, static_cast<utf8proc_ssize_t>(text.size() - pos), &code);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool is_unicode_space(char32_t c) {
    switch (c) {
        case U' ':
        case U'\t':
        case U'\n':
        case U'\r':
        case U'\f':
        case U'\v':
        case 0x1C:
        case 0x1D:
        case 0x1E:
        case 0x1F:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

}  // namespace

std::string trim(std::string_view text) {
    // Walk code points from the front and the back; only valid sequences can be white space.
    std::size_t begin = 0;
    while (begin < text.size()) {
        utf8proc_int32_t code = 0;
        const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + begin),
                                        static_cast<utf8proc_ssize_t>(text.size() - begin), &code);
        if (n <= 0 || !is_unicode_space(static_cast<char32_t>(code))) {
            break;
        }
        begin += static_cast<std::size_t>(n);
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) {
            --start;
        }
        utf8proc_int32_t code = 0;
        const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + start),
                                        static_cast<utf8proc_ssize_t>(end - start), &code);
        if (n <= 0 || static_cast<std::size_t>(n) != end - start ||
            !is_unicode_space(static_cast<char32_t>(code))) {
            break;
        }
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t n = valid_sequence_length(text, pos);
        if (n == 0) {
            return false;
        }
        pos += n;
    }
    return true;
}

std::string sanitize_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t n = valid_sequence_length(text, pos);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++pos;
        } else {
            out.append(text, pos, n);
            pos += n;
        }
    }
    return out;
}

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

std::string to_lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool starts_with_ascii_ci(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           to_lower_ascii(text.substr(0, prefix.size())) == to_lower_ascii(prefix);
}

std::string path_to_utf8(const std::filesystem::path& path) {
#ifdef _WIN32
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
#else
    return sanitize_utf8(path.native());
#endif
}

std::filesystem::path utf8_to_path(std::string_view text) {
#ifdef _WIN32
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
    return std::filesystem::path(std::string(text));
#endif
}

std::string to_hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char b : bytes) {
        const auto v = static_cast<unsigned char>(b);
        out += digits[v >> 4];
        out += digits[v & 0x0F];
    }
    return out;
}

}  // namespace mcd::support
