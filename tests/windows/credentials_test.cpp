#include "platform/credentials.h"

#include <gtest/gtest.h>

// windows.h (through the support header) must come before wincred.h.
#include "windows_test_support.h"

#include <wincred.h>

#include <optional>
#include <string>
#include <vector>

namespace mcd::platform {
namespace {

const wchar_t* const TARGET = L"MerliconDesk/VirusTotal";

// Keeps a key that was stored before the test (on a developer's Windows machine) and puts it back.
class CredentialsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const CredentialLookup before = read_api_key_credential();
        ASSERT_NE(before.state, CredentialState::unavailable) << before.problem;
        if (before.state == CredentialState::found) {
            saved_ = before.secret;
        }
        remove_api_key_credential();
    }
    void TearDown() override {
        remove_api_key_credential();
        if (saved_) {
            store_api_key_credential(*saved_);
        }
    }

    // Writes the generic credential directly, as another program would.
    static void write_blob(const std::vector<BYTE>& blob) {
        CREDENTIALW credential{};
        credential.Type = CRED_TYPE_GENERIC;
        credential.TargetName = const_cast<wchar_t*>(TARGET);
        credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
        credential.CredentialBlob = const_cast<BYTE*>(blob.data());
        credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
        ASSERT_TRUE(::CredWriteW(&credential, 0)) << ::GetLastError();
    }

    std::optional<std::string> saved_;
};

TEST_F(CredentialsTest, StoreFindReplaceAndRemove) {
    EXPECT_EQ(read_api_key_credential().state, CredentialState::absent);
    EXPECT_FALSE(remove_api_key_credential());

    const std::string first(64, 'a');
    store_api_key_credential(first);
    const CredentialLookup found = read_api_key_credential();
    EXPECT_EQ(found.state, CredentialState::found);
    EXPECT_EQ(found.secret, first);

    // A generic credential of this user under the documented target name, the account as its user name,
    // the key as UTF-16 like the system's own dialog stores it.
    PCREDENTIALW raw = nullptr;
    ASSERT_TRUE(::CredReadW(TARGET, CRED_TYPE_GENERIC, 0, &raw));
    EXPECT_EQ(std::wstring(raw->UserName), L"VirusTotal");
    EXPECT_EQ(raw->Persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
    ASSERT_EQ(raw->CredentialBlobSize, 128u);
    EXPECT_EQ(raw->CredentialBlob[0], 'a');
    EXPECT_EQ(raw->CredentialBlob[1], 0);
    ::CredFree(raw);

    store_api_key_credential(std::string(64, 'b'));
    EXPECT_EQ(read_api_key_credential().secret, std::string(64, 'b'));

    EXPECT_TRUE(remove_api_key_credential());
    EXPECT_EQ(read_api_key_credential().state, CredentialState::absent);
    EXPECT_FALSE(remove_api_key_credential());
}

TEST_F(CredentialsTest, KeysStoredByOtherMeansAreReadAsUtf16OrSingleBytes) {
    const std::string key = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    std::vector<BYTE> wide;
    for (const char c : key) {
        wide.push_back(static_cast<BYTE>(c));
        wide.push_back(0);
    }
    write_blob(wide);
    EXPECT_EQ(read_api_key_credential().secret, key);

    write_blob(std::vector<BYTE>(key.begin(), key.end()));
    EXPECT_EQ(read_api_key_credential().secret, key);
}

TEST(CredentialNames, TellTheUserWhereTheKeyIs) {
    EXPECT_EQ(credential_store_name(), "Windows-Anmeldeinformationsverwaltung");
    EXPECT_EQ(credential_source(), "Anmeldeinformationen:MerliconDesk/VirusTotal");
}

}  // namespace
}  // namespace mcd::platform
