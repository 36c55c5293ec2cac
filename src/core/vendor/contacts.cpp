// The vendor table. Each page address is a build setting: a compile definition MCD_VENDOR_URL_<KEY>
// with a non-empty text replaces the public address written here.

#include <string_view>

#include "core/setup/config.h"
#include "core/support/text.h"
#include "core/vendor/contacts.h"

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

std::string page(std::string_view configured, std::string_view public_address) {
    return std::string(configured.empty() ? public_address : configured);
}

}  // namespace

const std::vector<std::pair<std::string, VendorContact>>& vendor_contacts() {
    static const std::vector<std::pair<std::string, VendorContact>> table = {
        {"avast",
         {"Avast", page(MCD_VENDOR_URL_AVAST, "https://www.avast.com/false-positive-file-form.php")}},
        {"avg", {"AVG", page(MCD_VENDOR_URL_AVG, "https://www.avg.com/false-positive-file-form")}},
        {"bitdefender",
         {"Bitdefender",
          page(MCD_VENDOR_URL_BITDEFENDER, "https://www.bitdefender.com/consumer/support/answer/29358/")}},
        {"eset-nod32",
         {"ESET", page(MCD_VENDOR_URL_ESET,
                       "https://support.eset.com/en/"
                       "kb141-submit-a-virus-website-or-potential-false-positive-"
                       "sample-to-the-eset-lab")}},
        {"kaspersky", {"Kaspersky", page(MCD_VENDOR_URL_KASPERSKY, "https://opentip.kaspersky.com/")}},
        {"malwarebytes",
         {"Malwarebytes",
          page(MCD_VENDOR_URL_MALWAREBYTES, "https://forums.malwarebytes.com/forum/122-false-positives/")}},
        {"microsoft",
         {"Microsoft",
          page(MCD_VENDOR_URL_MICROSOFT, "https://www.microsoft.com/en-us/wdsi/filesubmission")}},
        {"sophos",
         {"Sophos", page(MCD_VENDOR_URL_SOPHOS, "https://support.sophos.com/support/s/filesubmission")}},
    };
    return table;
}

VendorContact contact_for(std::string_view engine_name) {
    const std::string name = support::casefold(support::trim(engine_name));
    const auto& table = vendor_contacts();
    for (const auto& [key, contact] : table) {
        if (key == name) {
            return contact;
        }
    }
    // An empty name would be contained in every key; it belongs to no vendor.
    if (!name.empty()) {
        for (const auto& [key, contact] : table) {
            if (name.find(key) != std::string::npos || key.find(name) != std::string::npos) {
                return contact;
            }
        }
    }
    return {std::string(engine_name), vt_contributors_url()};
}

}  // namespace mcd::core
