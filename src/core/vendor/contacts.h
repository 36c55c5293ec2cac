#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mcd::core {

// An antivirus vendor and its page for submitting a suspected false positive.
struct VendorContact {
    std::string display_name;
    std::string url;

    bool operator==(const VendorContact&) const = default;
};

// The known vendors keyed by lower-case engine name, in lookup order. The page addresses are fixed when
// the program is built.
const std::vector<std::pair<std::string, VendorContact>>& vendor_contacts();

// The vendor behind an engine name: an exact key, else the first key contained in the name or containing
// it, else a contact named after the engine that points at the service's list of contributors.
VendorContact contact_for(std::string_view engine_name);

}  // namespace mcd::core
