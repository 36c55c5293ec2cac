#include "platform/windows/win32_support.h"

#include <climits>

namespace mcd::platform::win32 {

std::wstring to_wide(std::string_view utf8) {
    if (utf8.empty() || utf8.size() > static_cast<std::size_t>(INT_MAX)) {
        return {};
    }
    const int in_size = static_cast<int>(utf8.size());
    const int out_size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in_size, nullptr, 0);
    if (out_size <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(out_size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in_size, wide.data(), out_size);
    return wide;
}

std::string to_utf8(std::wstring_view wide) {
    if (wide.empty() || wide.size() > static_cast<std::size_t>(INT_MAX)) {
        return {};
    }
    const int in_size = static_cast<int>(wide.size());
    const int out_size =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), in_size, nullptr, 0, nullptr, nullptr);
    if (out_size <= 0) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(out_size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), in_size, utf8.data(), out_size, nullptr, nullptr);
    return utf8;
}

}  // namespace mcd::platform::win32
