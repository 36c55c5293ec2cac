#include "core_test_support.h"

#include "platform/environment.h"

namespace mcd::core::testing {

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), saved_(platform::get_environment(name_)) {
    platform::set_environment(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() {
    platform::set_environment(name_, saved_);
}

std::optional<RawValue> read_raw_value(const std::wstring& key_path, const std::wstring& name) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, key_path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    RawValue value;
    DWORD size = 0;
    LSTATUS status = ::RegQueryValueExW(key, name.c_str(), nullptr, &value.type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        value.bytes.resize(size);
        status = ::RegQueryValueExW(key, name.c_str(), nullptr, &value.type, value.bytes.data(), &size);
        value.bytes.resize(size);
    }
    ::RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

bool write_raw_value(const std::wstring& key_path, const std::wstring& name, const RawValue& value) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, key_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const LSTATUS status = ::RegSetValueExW(key, name.c_str(), 0, value.type, value.bytes.data(),
                                            static_cast<DWORD>(value.bytes.size()));
    ::RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool write_raw_text(const std::wstring& key_path, const std::wstring& name, const std::wstring& text,
                    DWORD type) {
    const auto* begin = reinterpret_cast<const BYTE*>(text.c_str());
    return write_raw_value(key_path, name, {type, {begin, begin + (text.size() + 1) * sizeof(wchar_t)}});
}

bool write_raw_dword(const std::wstring& key_path, const std::wstring& name, DWORD number) {
    const auto* begin = reinterpret_cast<const BYTE*>(&number);
    return write_raw_value(key_path, name, {REG_DWORD, {begin, begin + sizeof(number)}});
}

void delete_value(const std::wstring& key_path, const std::wstring& name) {
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, key_path.c_str(), name.c_str());
}

bool key_exists(const std::wstring& key_path) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, key_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    ::RegCloseKey(key);
    return true;
}

ScopedRegistryValues::ScopedRegistryValues(std::wstring key_path, std::vector<std::wstring> names)
    : key_path_(std::move(key_path)), names_(std::move(names)) {
    for (std::wstring path = key_path_; !path.empty() && !key_exists(path);) {
        new_keys_.push_back(path);
        const auto separator = path.rfind(L'\\');
        path = separator == std::wstring::npos ? std::wstring{} : path.substr(0, separator);
    }
    for (const auto& name : names_) {
        saved_.push_back(read_raw_value(key_path_, name));
        delete_value(key_path_, name);
    }
}

ScopedRegistryValues::~ScopedRegistryValues() {
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (saved_[i]) {
            write_raw_value(key_path_, names_[i], *saved_[i]);
        } else {
            delete_value(key_path_, names_[i]);
        }
    }
    // RegDeleteKeyW refuses keys with subkeys; a key with values of its own is left alone as well.
    for (const auto& path : new_keys_) {
        HKEY key = nullptr;
        DWORD values = 0;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
            continue;
        }
        const bool empty = ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              &values, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                           values == 0;
        ::RegCloseKey(key);
        if (empty) {
            ::RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
        }
    }
}

}  // namespace mcd::core::testing
