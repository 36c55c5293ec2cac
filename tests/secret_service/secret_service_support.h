#pragma once
// Shared by the tests that run beside a Secret Service of their own (with_secret_service.sh).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/credentials.h"
#include "support/test_support.h"

namespace mcd::testing {

// Runs secret-tool with `input` on its standard input.
inline ProcessResult secret_tool(const std::vector<std::string>& args, const std::string& input = {}) {
    ProcessOptions options;
    options.stdin_text = input;
    options.timeout_seconds = 30;
    return run_process(MCD_SECRET_TOOL, args, options);
}

// The number of items in the output of "secret-tool search --all".
inline int count_items(const std::string& text) {
    int items = 0;
    for (std::size_t at = text.find("\n["); at != std::string::npos; at = text.find("\n[", at + 1)) {
        ++items;
    }
    return items + (text.rfind("[", 0) == 0 ? 1 : 0);
}

// Every test starts and ends with no key stored; outside the wrapper the tests refuse to run, since they
// would use the caller's own keyring.
class SecretServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* marker = std::getenv("MCD_TEST_SECRET_SERVICE");
        ASSERT_TRUE(marker != nullptr && std::string(marker) == "1")
            << "only with tests/secret_service/with_secret_service.sh";
        platform::remove_api_key_credential();
    }
    void TearDown() override {
        if (std::getenv("MCD_TEST_SECRET_SERVICE") != nullptr) {
            platform::remove_api_key_credential();
        }
    }
};

}  // namespace mcd::testing
