#include "core/vendor/contacts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/setup/config.h"

namespace mcd::core {
namespace {

TEST(VendorReporting, ContactForEngineNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"ESET-NOD32", "ESET"},
        {"eset-nod32", "ESET"},
        {"  Microsoft ", "Microsoft"},
        {"AVG", "AVG"},
        {"Avast-Mobile", "Avast"},
        {"BitDefenderFalx", "Bitdefender"},
        {"KASPERSKY", "Kaspersky"},
        {"Malwarebytes", "Malwarebytes"},
        {"Sophos", "Sophos"},
        // A key that contains the name also counts.
        {"Sopho", "Sophos"},
    };
    for (const auto& [engine, vendor] : cases) {
        EXPECT_EQ(contact_for(engine).display_name, vendor) << engine;
    }
    EXPECT_EQ(contact_for("Avast-Mobile"), contact_for("avast"));
    // A vendor that takes mail but names no page is reached by its address.
    EXPECT_EQ(contact_for("MicroWorld-eScan").url, "mailto:samples@escanav.com");

    // Unknown engines point at the contributors list and keep their name as given.
    for (const char* engine : {"Acme Scanner", "", "   "}) {
        const VendorContact contact = contact_for(engine);
        EXPECT_EQ(contact.display_name, engine);
        EXPECT_EQ(contact.url, vt_contributors_url());
    }
}

TEST(VendorReporting, VendorTableKeysAndPages) {
    // The vendors of the first table come first and in their order, each with its page.
    std::vector<std::string> firsts;
    for (const auto& [key, contact] : vendor_contacts()) {
        if (firsts.size() < 8 && (firsts.empty() || contact_for(firsts.back()) != contact)) {
            firsts.push_back(key);
            EXPECT_TRUE(contact.url.starts_with("https://")) << key << ": " << contact.url;
        }
    }
    EXPECT_EQ(firsts, (std::vector<std::string>{"avast", "avg", "bitdefender", "eset-nod32", "kaspersky",
                                                "malwarebytes", "microsoft", "sophos"}));
}

}  // namespace
}  // namespace mcd::core
