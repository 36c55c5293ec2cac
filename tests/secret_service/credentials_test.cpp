// The platform layer against a real Secret Service (run by with_secret_service.sh).

#include "platform/credentials.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "secret_service_support.h"

namespace mcd::platform {
namespace {

using mcd::testing::secret_tool;

class CredentialsTest : public mcd::testing::SecretServiceTest {};

TEST_F(CredentialsTest, StoreFindReplaceAndRemove) {
    EXPECT_EQ(read_api_key_credential().state, CredentialState::absent);
    EXPECT_FALSE(remove_api_key_credential());

    const std::string first(64, 'a');
    store_api_key_credential(first);
    const CredentialLookup found = read_api_key_credential();
    EXPECT_EQ(found.state, CredentialState::found);
    EXPECT_EQ(found.secret, first);
    EXPECT_TRUE(found.problem.empty());
    // Other tools find it by the schema's name and the one attribute.
    const auto lookup =
        secret_tool({"lookup", "xdg:schema", CREDENTIAL_SCHEMA, "account", CREDENTIAL_ACCOUNT});
    EXPECT_EQ(lookup.status, 0) << lookup.err;
    EXPECT_EQ(lookup.out, first);

    // A second store replaces the first instead of adding an item beside it.
    const std::string second(64, 'b');
    store_api_key_credential(second);
    EXPECT_EQ(read_api_key_credential().secret, second);
    const auto search = secret_tool({"search", "--all", "xdg:schema", CREDENTIAL_SCHEMA});
    EXPECT_EQ(mcd::testing::count_items(search.out + search.err), 1) << search.out << search.err;

    EXPECT_TRUE(remove_api_key_credential());
    EXPECT_EQ(read_api_key_credential().state, CredentialState::absent);
    EXPECT_FALSE(remove_api_key_credential());
    EXPECT_NE(secret_tool({"lookup", "xdg:schema", CREDENTIAL_SCHEMA, "account", CREDENTIAL_ACCOUNT}).status,
              0);
}

TEST_F(CredentialsTest, AnItemOfAnotherAccountOrSchemaIsNotTheKey) {
    ASSERT_EQ(secret_tool({"store", "--label=fremd", "xdg:schema", CREDENTIAL_SCHEMA, "account", "Anderes"},
                          std::string(64, 'c'))
                  .status,
              0);
    ASSERT_EQ(secret_tool({"store", "--label=fremd", "xdg:schema", "org.example.Other", "account",
                           CREDENTIAL_ACCOUNT},
                          std::string(64, 'd'))
                  .status,
              0);
    EXPECT_EQ(read_api_key_credential().state, CredentialState::absent);
    EXPECT_FALSE(remove_api_key_credential());
    // Neither foreign item was touched.
    EXPECT_EQ(secret_tool({"lookup", "xdg:schema", CREDENTIAL_SCHEMA, "account", "Anderes"}).out,
              std::string(64, 'c'));
    EXPECT_EQ(secret_tool({"lookup", "xdg:schema", "org.example.Other", "account", CREDENTIAL_ACCOUNT}).out,
              std::string(64, 'd'));
}

}  // namespace
}  // namespace mcd::platform
