#include "core/vendor/vendor_data.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "core/setup/config.h"
#include "core/support/text.h"
#include "core/vendor/contacts.h"
#include "support/test_support.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;

const fs::path DATA_FILE = fs::path(MCD_TEST_DATA_DIR) / ".." / ".." / "assets" / "vendor-data.json";

std::vector<std::string> engines_of_the_full_answer() {
    const auto payload = nlohmann::json::parse(
        testing::read_file(fs::path(MCD_TEST_DATA_DIR) / "standin" / "file-report-77-engines.json"));
    std::vector<std::string> engines;
    for (const auto& [name, result] : payload["data"]["attributes"]["last_analysis_results"].items()) {
        engines.push_back(result.value("engine_name", name));
    }
    return engines;
}

class VendorDataTest : public ::testing::Test {
  protected:
    void SetUp() override { env_.set("MCD_DATA_DIR", dir_.path().string()); }

    testing::TempDir dir_;
    testing::EnvGuard env_;
};

// Every engine of a full answer has a row of its own with a channel, where to send and where the facts
// come from; rows that claim a channel name an address or a page.
TEST_F(VendorDataTest, EveryEngineOfAFullAnswerHasARowWithAChannel) {
    const auto data = vendor_data();
    const std::vector<std::string> engines = engines_of_the_full_answer();
    ASSERT_EQ(engines.size(), 77u);
    std::set<std::string> channels;
    for (const std::string& engine : engines) {
        const VendorEntry* entry = data->entry_for_engine(engine);
        ASSERT_NE(entry, nullptr) << engine;
        // Found by its own name, not by a part of another engine's name.
        EXPECT_NE(std::find(entry->engines.begin(), entry->engines.end(), support::casefold(engine)),
                  entry->engines.end())
            << engine;
        EXPECT_FALSE(entry->source.empty()) << engine;
        EXPECT_FALSE(entry->checked.empty()) << engine;
        channels.insert(std::string(channel_word(entry->channel)));
        if (entry->channel == VendorChannel::email) {
            EXPECT_NE(entry->address.find('@'), std::string::npos) << engine;
        } else if (entry->channel != VendorChannel::none) {
            EXPECT_TRUE(entry->page.starts_with("http")) << engine << ": " << entry->page;
        }
    }
    EXPECT_EQ(channels, (std::set<std::string>{"email", "web_form", "portal", "none"}));
}

// The program carries the installed file's rows, so a missing installed copy changes nothing.
TEST_F(VendorDataTest, TheBuiltInTableIsTheInstalledFile) {
    EXPECT_EQ(std::string(embedded_vendor_data()), testing::read_file(DATA_FILE));
    const VendorData without_installed = load_vendor_data(dir_ / "missing.json", dir_ / "missing-too.json");
    EXPECT_EQ(without_installed.vendors, parse_vendor_data(testing::read_file(DATA_FILE)).vendors);
    EXPECT_EQ(without_installed.default_archive.password, "infected");
    EXPECT_EQ(without_installed.source_engine("Emsisoft"), "BitDefender");
    EXPECT_EQ(without_installed.source_engine("ESET-NOD32"), "ESET-NOD32");
}

// A copy in the data folder replaces rows by id, shared engines by engine and rules by id, adds new ones, is
// read again when it changes, and a damaged copy leaves the installed rows in place.
TEST_F(VendorDataTest, TheUsersCopyInTheDataFolderOverridesRows) {
    const std::size_t vendors = vendor_data()->vendors.size();
    testing::write_file(user_vendor_data_path(), R"json({
  "schema": "merlicon-desk.vendor-data.v1",
  "vendors": [
    {"id": "eset", "vendor": "ESET (eigene Zeile)", "engines": ["eset-nod32"], "channel": "email",
     "address": "fp@eset.example", "archive": {"format": "zip", "password": "virus"},
     "attachment_limit_mb": 25, "source": "eigene Prüfung", "checked": "2027-01-01"},
    {"id": "acme", "vendor": "Acme", "engines": ["acme av", "arcabit"], "channel": "web_form",
     "page": "https://acme.example/fp", "source": "eigene Prüfung", "checked": "2027-01-01"}
  ],
  "shared_engines": [{"engine": "Emsisoft", "uses": ""}, {"engine": "Acme AV", "uses": "ESET-NOD32"}]
})json");
    auto data = vendor_data();
    ASSERT_EQ(data->vendors.size(), vendors + 1);
    const VendorEntry* eset = data->entry_for_engine("ESET-NOD32");
    ASSERT_NE(eset, nullptr);
    EXPECT_EQ(eset->display_name, "ESET (eigene Zeile)");
    EXPECT_EQ(eset->archive.password, "virus");
    EXPECT_EQ(data->attachment_limit_bytes(*eset), 25u * 1024 * 1024);
    // The engine the new row takes over leaves its former row.
    EXPECT_EQ(data->entry_for_engine("Arcabit")->id, "acme");
    EXPECT_EQ(data->entry_by_id("arcabit")->engines, std::vector<std::string>{});
    EXPECT_EQ(data->source_engine("Emsisoft"), "Emsisoft");
    EXPECT_EQ(data->source_engine("acme av"), "ESET-NOD32");

    testing::write_file(user_vendor_data_path(), "{ damaged");
    data = vendor_data();
    EXPECT_EQ(data->vendors.size(), vendors);
    EXPECT_EQ(data->entry_for_engine("ESET-NOD32")->address, "samples@eset.com");
    EXPECT_THROW(parse_vendor_data(R"({"schema": "something else"})"), std::runtime_error);
}

// The settings' own addresses: an e-mail address or a page, for a vendor id or an engine name, the engine's
// winning; a vendor without a public channel becomes reachable.
TEST_F(VendorDataTest, SettingsAddressesReplaceTheVendorsAddress) {
    const std::map<std::string, std::string> addresses = {
        {"ARCABIT", "fp@arcabit.example"},
        {"trendmicro", "mailto:tm@example.org"},
        {"TrendMicro-HouseCall", "https://housecall.example/fp"}};
    const VendorEntry arcabit = vendor_for("Arcabit", addresses);
    EXPECT_EQ(arcabit.channel, VendorChannel::email);
    EXPECT_EQ(arcabit.address, "fp@arcabit.example");
    EXPECT_EQ(vendor_for("TrendMicro", addresses).address, "tm@example.org");
    const VendorEntry housecall = vendor_for("TrendMicro-HouseCall", addresses);
    EXPECT_EQ(housecall.page, "https://housecall.example/fp");
    EXPECT_EQ(housecall.address, "virus_doctor@trendmicro.com");
    // Without a row: a row of its own, named after the engine, with the default archive.
    const VendorEntry unknown = vendor_for("Acme Scanner");
    EXPECT_EQ(unknown.display_name, "Acme Scanner");
    EXPECT_EQ(unknown.channel, VendorChannel::none);
    EXPECT_EQ(unknown.archive.password, "infected");
    EXPECT_EQ(contact_for(unknown).url, vt_contributors_url());
}

}  // namespace
}  // namespace mcd::core
