#include "platform/registry.h"

namespace mcd::platform {

bool registry_available() {
    return false;
}

std::optional<std::string> read_registry_string(RegistryHive, const std::string&, const std::string&,
                                                RegistryView) {
    return std::nullopt;
}

void write_registry_string(RegistryHive, const std::string&, const std::string&, const std::string&) {}

void delete_registry_value(RegistryHive, const std::string&, const std::string&) {}

std::optional<std::vector<std::string>> list_registry_subkeys(RegistryHive, const std::string&,
                                                              RegistryView) {
    return std::nullopt;
}

}  // namespace mcd::platform
