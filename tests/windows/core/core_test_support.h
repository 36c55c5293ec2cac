#pragma once

// Helpers for the core tests under Wine or Windows: they change process environment variables and
// values below HKEY_CURRENT_USER and must leave both as they found them.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace mcd::core::testing {

// Sets (or with nothing removes) a process environment variable and restores the old state on exit.
class ScopedEnvironment {
  public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string name_;
    std::optional<std::string> saved_;
};

// A registry value as stored: its type and raw bytes.
struct RawValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
};

// The value below HKEY_CURRENT_USER, or nothing when the key or value is missing.
std::optional<RawValue> read_raw_value(const std::wstring& key_path, const std::wstring& name);

// Writes a value of any type below HKEY_CURRENT_USER, creating the key; false on failure.
bool write_raw_value(const std::wstring& key_path, const std::wstring& name, const RawValue& value);
bool write_raw_text(const std::wstring& key_path, const std::wstring& name, const std::wstring& text,
                    DWORD type = REG_SZ);
bool write_raw_dword(const std::wstring& key_path, const std::wstring& name, DWORD number);

void delete_value(const std::wstring& key_path, const std::wstring& name);

bool key_exists(const std::wstring& key_path);

// Saves values below one HKEY_CURRENT_USER key, deletes them for the test and puts them back (or removes
// what the test wrote) on exit. Keys on the path that did not exist before are removed again, as long as
// nothing else was put into them meanwhile.
class ScopedRegistryValues {
  public:
    ScopedRegistryValues(std::wstring key_path, std::vector<std::wstring> names);
    ~ScopedRegistryValues();
    ScopedRegistryValues(const ScopedRegistryValues&) = delete;
    ScopedRegistryValues& operator=(const ScopedRegistryValues&) = delete;

  private:
    std::wstring key_path_;
    std::vector<std::wstring> names_;
    std::vector<std::optional<RawValue>> saved_;
    std::vector<std::wstring> new_keys_;  // innermost first
};

}  // namespace mcd::core::testing
