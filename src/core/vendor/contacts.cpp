// The vendor contacts over the vendor data file. The pages of the first eight vendors are also build
// settings: a compile definition MCD_VENDOR_URL_<KEY> with a non-empty text replaces the page of the file.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/setup/config.h"
#include "core/vendor/contacts.h"
#include "core/vendor/vendor_data.h"

#ifndef MCD_VENDOR_URL_AVAST
#define MCD_VENDOR_URL_AVAST ""
#endif
#ifndef MCD_VENDOR_URL_AVG
#define MCD_VENDOR_URL_AVG ""
#endif
#ifndef MCD_VENDOR_URL_BITDEFENDER
#define MCD_VENDOR_URL_BITDEFENDER ""
#endif
#ifndef MCD_VENDOR_URL_ESET
#define MCD_VENDOR_URL_ESET ""
#endif
#ifndef MCD_VENDOR_URL_KASPERSKY
#define MCD_VENDOR_URL_KASPERSKY ""
#endif
#ifndef MCD_VENDOR_URL_MALWAREBYTES
#define MCD_VENDOR_URL_MALWAREBYTES ""
#endif
#ifndef MCD_VENDOR_URL_MICROSOFT
#define MCD_VENDOR_URL_MICROSOFT ""
#endif
#ifndef MCD_VENDOR_URL_SOPHOS
#define MCD_VENDOR_URL_SOPHOS ""
#endif

namespace mcd::core {

namespace {

// The pages a build may set for the vendors of the first table; empty keeps the data file's page.
std::string configured_page(std::string_view id) {
    static const std::pair<std::string_view, std::string_view> PAGES[] = {
        {"avast", MCD_VENDOR_URL_AVAST},
        {"avg", MCD_VENDOR_URL_AVG},
        {"bitdefender", MCD_VENDOR_URL_BITDEFENDER},
        {"eset", MCD_VENDOR_URL_ESET},
        {"kaspersky", MCD_VENDOR_URL_KASPERSKY},
        {"malwarebytes", MCD_VENDOR_URL_MALWAREBYTES},
        {"microsoft", MCD_VENDOR_URL_MICROSOFT},
        {"sophos", MCD_VENDOR_URL_SOPHOS},
    };
    for (const auto& [key, page] : PAGES) {
        if (key == id) {
            return std::string(page);
        }
    }
    return {};
}

}  // namespace

VendorContact contact_for(const VendorEntry& entry) {
    if (std::string page = configured_page(entry.id); !page.empty()) {
        return {entry.display_name, page};
    }
    if (entry.channel != VendorChannel::none) {
        if (!entry.page.empty()) {
            return {entry.display_name, entry.page};
        }
        if (!entry.address.empty()) {
            return {entry.display_name, "mailto:" + entry.address};
        }
    }
    // Without a public channel the service's list of contributors is where the user can look further.
    return {entry.display_name, vt_contributors_url()};
}

std::vector<std::pair<std::string, VendorContact>> vendor_contacts() {
    std::vector<std::pair<std::string, VendorContact>> table;
    for (const VendorEntry& entry : vendor_data()->vendors) {
        const VendorContact contact = contact_for(entry);
        for (const std::string& engine : entry.engines) {
            table.emplace_back(engine, contact);
        }
    }
    return table;
}

VendorContact contact_for(std::string_view engine_name) {
    const auto data = vendor_data();
    if (const VendorEntry* entry = data->entry_for_engine(engine_name)) {
        return contact_for(*entry);
    }
    return {std::string(engine_name), vt_contributors_url()};
}

}  // namespace mcd::core
