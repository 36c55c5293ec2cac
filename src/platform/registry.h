#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mcd::platform {

enum class RegistryHive { current_user, local_machine };
enum class RegistryView { default_view, wow64_32, wow64_64 };

// True where a Windows registry exists; every function below is inert elsewhere.
bool registry_available();

// The text of a REG_SZ or REG_EXPAND_SZ value (unexpanded) as UTF-8, or nothing when the key or value is
// missing, of another type, or any error occurs. Off Windows always nothing.
std::optional<std::string> read_registry_string(RegistryHive hive, const std::string& key_path,
                                                const std::string& value_name,
                                                RegistryView view = RegistryView::default_view);

// Creates or opens the key and sets the value as REG_SZ. Throws std::system_error on failure.
// Off Windows it does nothing.
void write_registry_string(RegistryHive hive, const std::string& key_path, const std::string& value_name,
                           const std::string& value);

// Deletes a value; missing values are no error. Off Windows it does nothing.
void delete_registry_value(RegistryHive hive, const std::string& key_path, const std::string& value_name);

// The names of the direct subkeys, enumerated by index until enumeration fails; nothing when the key
// cannot be opened for reading. Off Windows always nothing.
std::optional<std::vector<std::string>> list_registry_subkeys(RegistryHive hive, const std::string& key_path,
                                                              RegistryView view = RegistryView::default_view);

}  // namespace mcd::platform
