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

struct VendorEntry;

// The known vendors keyed by lower-case engine name, in lookup order (the rows of the vendor data file).
std::vector<std::pair<std::string, VendorContact>> vendor_contacts();

// The vendor behind an engine name: an exact key, else the first key contained in the name or containing
// it, else a contact named after the engine that points at the service's list of contributors.
// The page is the vendor's page, else a mailto: address; a vendor without a public channel points at the
// service's list of contributors.
VendorContact contact_for(std::string_view engine_name);
VendorContact contact_for(const VendorEntry& entry);

}  // namespace mcd::core
