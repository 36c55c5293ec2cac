#include "platform/registry.h"

#include <system_error>

#include "platform/windows/win32_support.h"

namespace mcd::platform {

namespace {

using win32::to_utf8;
using win32::to_wide;
using win32::UniqueRegistryKey;

// Registry key names are at most 255 characters.
constexpr DWORD MAX_KEY_NAME_LENGTH = 256;

HKEY hive_handle(RegistryHive hive) {
    return hive == RegistryHive::local_machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

const char* hive_name(RegistryHive hive) {
    return hive == RegistryHive::local_machine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

REGSAM view_flag(RegistryView view) {
    switch (view) {
        case RegistryView::wow64_32:
            return KEY_WOW64_32KEY;
        case RegistryView::wow64_64:
            return KEY_WOW64_64KEY;
        case RegistryView::default_view:
            break;
    }
    return 0;
}

// The message names the key but never the value's content.
[[noreturn]] void throw_registry_error(LSTATUS status, const std::string& what, RegistryHive hive,
                                       const std::string& key_path) {
    throw std::system_error(static_cast<int>(status), std::system_category(),
                            what + ": " + hive_name(hive) + "\\" + key_path);
}

// Opens an existing key; an empty key (and the reason in `status`) when that fails.
UniqueRegistryKey open_key(RegistryHive hive, const std::wstring& key_path, REGSAM access, LSTATUS& status) {
    HKEY key = nullptr;
    status = ::RegOpenKeyExW(hive_handle(hive), key_path.c_str(), 0, access, &key);
    return status == ERROR_SUCCESS ? UniqueRegistryKey(key) : UniqueRegistryKey();
}

// Creates the key when missing and opens it for setting values; throws when that fails.
UniqueRegistryKey create_key(RegistryHive hive, const std::string& key_path) {
    HKEY key = nullptr;
    const LSTATUS status = ::RegCreateKeyExW(hive_handle(hive), to_wide(key_path).c_str(), 0, nullptr,
                                             REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        throw_registry_error(status, "Registrierungsschlüssel kann nicht angelegt werden", hive, key_path);
    }
    return UniqueRegistryKey(key);
}

// Reads the raw bytes of a string value; the size may change between the two calls, so retry a few times.
std::optional<std::wstring> query_string_value(HKEY key, const std::wstring& value_name) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = REG_NONE;
        DWORD size = 0;
        LSTATUS status = ::RegQueryValueExW(key, value_name.c_str(), nullptr, &type, nullptr, &size);
        if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
            return std::nullopt;
        }
        // Room for one extra character, since stored strings need not end with a terminator.
        std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
        DWORD buffer_size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        status = ::RegQueryValueExW(key, value_name.c_str(), nullptr, &type,
                                    reinterpret_cast<BYTE*>(buffer.data()), &buffer_size);
        if (status == ERROR_MORE_DATA) {
            continue;
        }
        if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
            return std::nullopt;
        }
        buffer.resize(buffer_size / sizeof(wchar_t));
        // The text ends at the first terminator; a value written without one is taken whole.
        if (const auto end = buffer.find(L'\0'); end != std::wstring::npos) {
            buffer.resize(end);
        }
        return buffer;
    }
    return std::nullopt;
}

}  // namespace

bool registry_available() {
    return true;
}

std::optional<std::string> read_registry_string(RegistryHive hive, const std::string& key_path,
                                                const std::string& value_name, RegistryView view) {
    LSTATUS status = ERROR_SUCCESS;
    const UniqueRegistryKey key = open_key(hive, to_wide(key_path), KEY_READ | view_flag(view), status);
    if (!key) {
        return std::nullopt;
    }
    // RegQueryValueExW never expands REG_EXPAND_SZ, so "%VAR%" references come back as stored.
    auto value = query_string_value(key.get(), to_wide(value_name));
    if (!value) {
        return std::nullopt;
    }
    return to_utf8(*value);
}

void write_registry_string(RegistryHive hive, const std::string& key_path, const std::string& value_name,
                           const std::string& value) {
    const UniqueRegistryKey key = create_key(hive, key_path);
    const std::wstring wide_value = to_wide(value);
    // REG_SZ data includes its terminating null character.
    const auto size = static_cast<DWORD>((wide_value.size() + 1) * sizeof(wchar_t));
    const LSTATUS status = ::RegSetValueExW(key.get(), to_wide(value_name).c_str(), 0, REG_SZ,
                                            reinterpret_cast<const BYTE*>(wide_value.c_str()), size);
    if (status != ERROR_SUCCESS) {
        throw_registry_error(status, "Registrierungswert kann nicht geschrieben werden", hive, key_path);
    }
}

void delete_registry_value(RegistryHive hive, const std::string& key_path, const std::string& value_name) {
    LSTATUS status = ERROR_SUCCESS;
    const UniqueRegistryKey key = open_key(hive, to_wide(key_path), KEY_SET_VALUE, status);
    if (!key) {
        if (status == ERROR_FILE_NOT_FOUND) {
            return;
        }
        throw_registry_error(status, "Registrierungsschlüssel kann nicht geöffnet werden", hive, key_path);
    }
    status = ::RegDeleteValueW(key.get(), to_wide(value_name).c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        throw_registry_error(status, "Registrierungswert kann nicht gelöscht werden", hive, key_path);
    }
}

std::optional<std::vector<std::string>> list_registry_subkeys(RegistryHive hive, const std::string& key_path,
                                                              RegistryView view) {
    LSTATUS status = ERROR_SUCCESS;
    const UniqueRegistryKey key = open_key(hive, to_wide(key_path), KEY_READ | view_flag(view), status);
    if (!key) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    wchar_t name[MAX_KEY_NAME_LENGTH];
    for (DWORD index = 0;; ++index) {
        DWORD length = MAX_KEY_NAME_LENGTH;
        if (::RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        names.push_back(to_utf8(std::wstring_view(name, length)));
    }
    return names;
}

}  // namespace mcd::platform
