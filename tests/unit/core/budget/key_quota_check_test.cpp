#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/budget/service_quota.h"
#include "unit/core/service/vt_client_test_support.h"

namespace mcd::core {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The key dialog's test asks for the key's quota: the answer accepts the key and brings the figures;
// 401 refuses it; where the service keeps no quota under the key (404) a report look-up decides, and an
// answer without readable figures still accepts the key.
TEST_F(VtClientTest, TheKeyTestAsksForTheQuotaAndFallsBackToALookUpWhereThereIsNone) {
    start_standin();
    auto client = make_client();

    set_faults(support::Json::array({support::Json{
        {"path", "/overall_quotas$"}, {"status", 404}, {"body", {{"error", {{"code", "NotFoundError"}}}}}}}));
    const KeyCheck looked_up = check_api_key_with_quota(*client);
    EXPECT_EQ(looked_up.outcome, KeyCheckOutcome::accepted) << looked_up.message;
    EXPECT_EQ(looked_up.message, API_KEY_ACCEPTED);
    EXPECT_THAT(looked_up.details,
                ElementsAre("VirusTotal nannte für diesen Schlüssel keine Kontingentzahlen."));
    ASSERT_EQ(requests().size(), 2u);
    EXPECT_EQ(requests()[1]["path"], std::string("/api/v3/files/") + KEY_CHECK_SHA256);

    set_faults(support::Json::array(
        {support::Json{{"path", "/overall_quotas$"},
                       {"status", 200},
                       {"body", {{"data", {{"api_requests_daily", {{"user", {{"used", "viele"}}}}}}}}}}}));
    const KeyCheck unreadable = check_api_key_with_quota(*client);
    EXPECT_EQ(unreadable.outcome, KeyCheckOutcome::accepted);
    ASSERT_EQ(unreadable.details.size(), 1u);
    EXPECT_THAT(unreadable.details[0], HasSubstr("unlesbare Kontingentauskunft"));
    EXPECT_EQ(requests().size(), 3u);

    set_faults(support::Json::array());
    const std::string wrong(64, 'f');
    const KeyCheck refused = check_api_key_with_quota(*std::make_unique<VirusTotalClient>(wrong, options()));
    EXPECT_EQ(refused.outcome, KeyCheckOutcome::refused);
    EXPECT_THAT(refused.message, HasSubstr("abgelehnt"));
    EXPECT_THAT(refused.message, Not(HasSubstr(wrong)));
    EXPECT_TRUE(refused.details.empty());
    EXPECT_EQ(requests().size(), 4u) << "a refused key is not asked again";
    EXPECT_THAT(quota_text(), HasSubstr("\"requests\": 4"));
}

}  // namespace
}  // namespace mcd::core
