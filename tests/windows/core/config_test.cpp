#include "core/setup/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/setup/key_store.h"
#include "core/support/text.h"
#include "core_test_support.h"
#include "platform/credentials.h"
#include "platform/environment.h"
#include "windows_test_support.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;
using testing::ScopedRegistryValues;

const std::wstring ENVIRONMENT_KEY = L"Environment";
const std::vector<std::wstring> KEY_NAMES = {L"VT_API_KEY", L"VIRUSTOTAL_API_KEY", L"VIRUS_TOTAL_API_KEY"};

// The user's persistent environment (HKEY_CURRENT_USER\Environment) without any of the three key names,
// and a process environment without them either; both are restored afterwards.
class ApiKeyTest : public ::testing::Test {
  protected:
    ScopedRegistryValues registry_{ENVIRONMENT_KEY, KEY_NAMES};
    ScopedEnvironment vt_{"VT_API_KEY", std::nullopt};
    ScopedEnvironment virustotal_{"VIRUSTOTAL_API_KEY", std::nullopt};
    ScopedEnvironment virus_total_{"VIRUS_TOTAL_API_KEY", std::nullopt};
};

// One value below HKEY_CURRENT_USER\Environment: a text of the given type, or a number.
struct StoredValue {
    std::wstring name;
    std::wstring text;
    DWORD type = REG_SZ;
};

struct KeyCase {
    const char* what;
    std::vector<StoredValue> stored;
    std::optional<std::string> value;
    std::string source;
};

TEST_F(ApiKeyTest, UserEnvironmentIsSearchedInNameOrderAndTrimmed) {
    const std::string hex(64, 'c');
    const std::wstring whex(64, L'c');
    const KeyCase cases[] = {
        {"nothing stored", {}, std::nullopt, ""},
        {"first name wins",
         {{L"VT_API_KEY", L"eins"}, {L"VIRUSTOTAL_API_KEY", L"zwei"}},
         "eins",
         "Benutzer:VT_API_KEY"},
        {"empty first value is skipped",
         {{L"VT_API_KEY", L""}, {L"VIRUSTOTAL_API_KEY", L"  " + whex + L"\t\r\n"}},
         hex,
         "Benutzer:VIRUSTOTAL_API_KEY"},
        {"blank values count as empty",
         {{L"VT_API_KEY", L" \t "},
          {L"VIRUSTOTAL_API_KEY", L"\u00A0\u3000"},
          {L"VIRUS_TOTAL_API_KEY", L"drei"}},
         "drei",
         "Benutzer:VIRUS_TOTAL_API_KEY"},
        {"Unicode spaces are trimmed",
         {{L"VIRUS_TOTAL_API_KEY", L"\u00A0\u2003wert mit Lücke\u202F"}},
         "wert mit L\xC3\xBC"
         "cke",
         "Benutzer:VIRUS_TOTAL_API_KEY"},
        {"an expandable text is read as stored",
         {{L"VT_API_KEY", L"%USERNAME%", REG_EXPAND_SZ}},
         "%USERNAME%",
         "Benutzer:VT_API_KEY"},
        {"a value of another type counts as missing",
         {{L"VT_API_KEY", L"", REG_DWORD}, {L"VIRUSTOTAL_API_KEY", L"zwei"}},
         "zwei",
         "Benutzer:VIRUSTOTAL_API_KEY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& name : KEY_NAMES) {
            testing::delete_value(ENVIRONMENT_KEY, name);
        }
        for (const auto& stored : c.stored) {
            const bool written =
                stored.type == REG_DWORD
                    ? testing::write_raw_dword(ENVIRONMENT_KEY, stored.name, 7)
                    : testing::write_raw_text(ENVIRONMENT_KEY, stored.name, stored.text, stored.type);
            ASSERT_TRUE(written);
        }
        const auto found = find_api_key();
        if (!c.value) {
            EXPECT_FALSE(found) << found->source;
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(found->value, *c.value);
        EXPECT_EQ(found->source, c.source);
    }
}

TEST_F(ApiKeyTest, ProcessEnvironmentIsNotConsulted) {
    // Through the platform layer and directly through the system call: neither is looked at.
    platform::set_environment("VT_API_KEY", std::string(64, 'a'));
    ASSERT_TRUE(::SetEnvironmentVariableW(L"VIRUSTOTAL_API_KEY", std::wstring(64, L'b').c_str()));
    ASSERT_EQ(platform::get_environment("VIRUSTOTAL_API_KEY"), std::string(64, 'b'));
    EXPECT_FALSE(find_api_key());

    // A later name in the user's environment is found although earlier names are set in the process.
    ASSERT_TRUE(testing::write_raw_text(ENVIRONMENT_KEY, L"VIRUS_TOTAL_API_KEY", L"aus der Registry"));
    const auto found = find_api_key();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->value, "aus der Registry");
    EXPECT_EQ(found->source, "Benutzer:VIRUS_TOTAL_API_KEY");
}

// After the user's environment the Credential Manager is asked; a key there never wins over the
// environment.
TEST_F(ApiKeyTest, TheCredentialManagerComesAfterTheUserEnvironment) {
    std::optional<std::string> saved;
    if (const auto before = platform::read_api_key_credential();
        before.state == platform::CredentialState::found) {
        saved = before.secret;
    }
    const std::string stored(64, 'd');
    store_api_key("  " + stored + "\r\n");
    ApiKeyLookup lookup = lookup_api_key();
    ASSERT_TRUE(lookup.key);
    EXPECT_EQ(lookup.key->value, stored);
    EXPECT_EQ(lookup.key->source, "Anmeldeinformationen:MerliconDesk/VirusTotal");
    EXPECT_TRUE(lookup.store_problem.empty());

    ASSERT_TRUE(testing::write_raw_text(ENVIRONMENT_KEY, L"VIRUS_TOTAL_API_KEY", std::wstring(64, L'e')));
    lookup = lookup_api_key();
    ASSERT_TRUE(lookup.key);
    EXPECT_EQ(lookup.key->source, "Benutzer:VIRUS_TOTAL_API_KEY");

    EXPECT_THROW(store_api_key("abc"), std::invalid_argument);
    EXPECT_EQ(platform::read_api_key_credential().secret, stored) << "a bad key replaces nothing";
    EXPECT_TRUE(remove_stored_api_key());
    EXPECT_FALSE(remove_stored_api_key());
    if (saved) {
        platform::store_api_key_credential(*saved);
    }
}

TEST(RegistryApiKey, ReadsAnyKeyBelowTheCurrentUser) {
    const std::string key = "Software\\MerliconDeskTest_" + platform::testing::unique_suffix();
    const std::wstring wkey(key.begin(), key.end());
    const ScopedRegistryValues cleanup(wkey, {L"Wert"});
    EXPECT_EQ(_registry_api_key("Wert", key), std::nullopt);
    ASSERT_TRUE(testing::write_raw_text(wkey, L"Wert", L"  geheim  "));
    EXPECT_EQ(_registry_api_key("Wert", key), "geheim");
    EXPECT_EQ(_registry_api_key("Wert"), std::nullopt) << "default path is Environment";
}

TEST(DevelopmentBuild, DataDirFollowsMcdDataDir) {
    ASSERT_FALSE(is_packaged_build());
    const platform::testing::ScratchFolder scratch;
    const fs::path expected = scratch.path() / L"Daten \u00C4\u00DF" / L"tief";
    const ScopedEnvironment data("MCD_DATA_DIR", "  " + support::path_to_utf8(expected) + " \t");
    EXPECT_EQ(data_dir(), expected);
    EXPECT_TRUE(fs::is_directory(expected));
    EXPECT_EQ(logs_dir(), expected / L"logs");
    EXPECT_EQ(cases_dir(), expected / L"cases");
    EXPECT_EQ(prepared_reports_dir(), expected / L"prepared-reports");
    for (const wchar_t* folder : {L"logs", L"cases", L"prepared-reports"}) {
        const DWORD attributes = ::GetFileAttributesW((expected / folder).c_str());
        EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES) << folder;
        EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY) << folder;
    }
}

TEST(DevelopmentBuild, LeadingTildeMeansTheProfileFolder) {
    const platform::testing::ScratchFolder scratch;
    const ScopedEnvironment profile("USERPROFILE", support::path_to_utf8(scratch.path()));
    for (const char* text : {"~\\Merlicon Daten", "~/Merlicon Daten"}) {
        SCOPED_TRACE(text);
        const ScopedEnvironment data("MCD_DATA_DIR", text);
        EXPECT_EQ(data_dir(), scratch.path() / L"Merlicon Daten");
    }
    EXPECT_TRUE(fs::is_directory(scratch.path() / L"Merlicon Daten"));
}

TEST(DevelopmentBuild, OverridesIgnoreBlankValues) {
    const ScopedEnvironment blank("MCD_VT_API_BASE", " \t ");
    EXPECT_EQ(dev_override("MCD_VT_API_BASE"), std::nullopt);
    EXPECT_EQ(vt_api_base(), MCD_VT_API_BASE_DEFAULT);
    {
        const ScopedEnvironment local("MCD_VT_API_BASE", " https://127.0.0.1:8443/api/v3// ");
        EXPECT_EQ(vt_api_base(), "https://127.0.0.1:8443/api/v3");
    }
    const ScopedEnvironment interval("MCD_DEV_MIN_INTERVAL", "0.25");
    EXPECT_EQ(dev_min_interval(), 0.25);
}

}  // namespace
}  // namespace mcd::core
