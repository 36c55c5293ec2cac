#include "platform/environment.h"

#include <algorithm>
#include <cstdlib>

#include "platform/windows/win32_support.h"

namespace mcd::platform {

namespace {

using win32::to_utf8;
using win32::to_wide;

// Calls a Win32 function of the form f(buffer, capacity) -> needed length and grows the buffer until the
// text fits. Returns nothing when the function reports failure (0).
template <typename Fetch>
std::optional<std::wstring> fetch_text(Fetch fetch) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 8; ++attempt) {
        const DWORD length = fetch(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return std::nullopt;
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        // Too small: the functions report the size needed (or, for module names, just truncate).
        buffer.resize(std::max<std::size_t>(length + 1, buffer.size() * 2), L'\0');
    }
    return std::nullopt;
}

// Removes the "\\?\" (or "\\?\UNC\") prefix that GetFinalPathNameByHandleW puts before every path.
std::wstring without_long_path_prefix(std::wstring path) {
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        return L"\\\\" + path.substr(8);
    }
    if (path.rfind(L"\\\\?\\", 0) == 0) {
        return path.substr(4);
    }
    return path;
}

}  // namespace

std::optional<std::string> get_environment(const std::string& name) {
    const std::wstring wide_name = to_wide(name);
    ::SetLastError(ERROR_SUCCESS);
    auto value = fetch_text([&](wchar_t* buffer, DWORD capacity) {
        return ::GetEnvironmentVariableW(wide_name.c_str(), buffer, capacity);
    });
    if (!value) {
        // 0 is both "not set" and "set to empty text"; only the last error tells them apart.
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
            return std::nullopt;
        }
        return std::string{};
    }
    return to_utf8(*value);
}

void set_environment(const std::string& name, const std::optional<std::string>& value) {
    const std::wstring wide_name = to_wide(name);
    const std::wstring wide_value = value ? to_wide(*value) : std::wstring{};
    // The C runtime keeps its own copy for getenv(), used by libraries; it cannot hold an empty value, so
    // an empty text removes it there. The process environment proper is set last and holds the exact value.
    ::_wputenv_s(wide_name.c_str(), wide_value.c_str());
    ::SetEnvironmentVariableW(wide_name.c_str(), value ? wide_value.c_str() : nullptr);
}

std::filesystem::path executable_path() {
    // A truncated module name comes back with its length equal to the capacity, which asks for more room.
    auto module = fetch_text(
        [](wchar_t* buffer, DWORD capacity) { return ::GetModuleFileNameW(nullptr, buffer, capacity); });
    if (!module) {
        return {};
    }
    // Resolve links the way the file system sees the open file; keep the module name when that fails.
    win32::UniqueHandle file(::CreateFileW(module->c_str(), 0,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file) {
        auto final_path = fetch_text([&](wchar_t* buffer, DWORD capacity) {
            return ::GetFinalPathNameByHandleW(file.get(), buffer, capacity, FILE_NAME_NORMALIZED);
        });
        if (final_path) {
            return std::filesystem::path(without_long_path_prefix(*final_path));
        }
    }
    return std::filesystem::path(*module);
}

std::filesystem::path home_directory() {
    auto profile = get_environment("USERPROFILE");
    if (!profile || profile->empty()) {
        return {};
    }
    return std::filesystem::path(to_wide(*profile));
}

std::filesystem::path temp_directory() {
    auto temp = fetch_text([](wchar_t* buffer, DWORD capacity) { return ::GetTempPathW(capacity, buffer); });
    if (!temp) {
        std::error_code ec;
        auto fallback = std::filesystem::temp_directory_path(ec);
        return ec ? std::filesystem::path(L"C:\\Windows\\Temp") : fallback;
    }
    // GetTempPathW ends with a separator; drop it unless it is a drive root like "C:\".
    while (temp->size() > 3 && (temp->back() == L'\\' || temp->back() == L'/')) {
        temp->pop_back();
    }
    return std::filesystem::path(*temp);
}

unsigned long current_user_number() {
    return 0;
}

}  // namespace mcd::platform
