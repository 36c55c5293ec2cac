#include "core/service/key_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "unit/core/service/vt_client_test_support.h"

namespace mcd::core {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// One counted request decides: the service's answer (a report or "not found") accepts the key, 401 and
// 403 refuse it, everything else is no verdict on the key.
TEST_F(VtClientTest, AKeyCheckIsOneCountedRequest) {
    start_standin();
    auto client = make_client();
    const KeyCheck accepted = check_api_key(*client);
    EXPECT_EQ(accepted.outcome, KeyCheckOutcome::accepted) << accepted.message;
    EXPECT_EQ(accepted.message, "VirusTotal hat den API-Schlüssel angenommen.");
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0]["path"], std::string("/api/v3/files/") + KEY_CHECK_SHA256);
    EXPECT_THAT(quota_text(), HasSubstr("\"requests\": 1"));

    const std::string wrong(64, 'f');
    const KeyCheck refused = check_api_key(*std::make_unique<VirusTotalClient>(wrong, options()));
    EXPECT_EQ(refused.outcome, KeyCheckOutcome::refused);
    EXPECT_THAT(refused.message, HasSubstr("abgelehnt"));
    EXPECT_THAT(refused.message, Not(HasSubstr(wrong)));
    EXPECT_THAT(quota_text(), HasSubstr("\"requests\": 2"));

    set_faults(support::Json::array({support::Json{{"path", "/files/"}, {"status", 500}, {"times", 4}}}));
    const KeyCheck failed = check_api_key(*client);
    EXPECT_EQ(failed.outcome, KeyCheckOutcome::failed);
    EXPECT_THAT(failed.message, ::testing::StartsWith("Der Schlüssel konnte nicht geprüft werden: "));
    EXPECT_EQ(requests().size(), 3u) << "no retry";
}

}  // namespace
}  // namespace mcd::core
