#include "core/budget/service_quota.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/service/errors.h"

namespace mcd::core {
namespace {

Json counts(long long used, long long allowed) {
    return Json{{"used", used}, {"allowed", allowed}};
}

TEST(ServiceQuota, NestedAnswersGiveTheUsersCounts) {
    const Json body = {{"data",
                        {{"api_requests_daily", {{"user", counts(83, 500)}, {"group", counts(1083, 5000)}}},
                         {"api_requests_monthly", {{"user", counts(1200, 15500)}, {"group", counts(9, 9)}}},
                         {"api_requests_hourly", {{"group", counts(40, 2400)}}}}}};
    const ServiceQuota quota = read_service_quota(body);
    EXPECT_EQ(quota.scope, "user");
    EXPECT_EQ(quota.daily.used, 83);
    EXPECT_EQ(quota.daily.allowed, 500);
    ASSERT_TRUE(quota.monthly);
    EXPECT_EQ(quota.monthly->used, 1200);
    EXPECT_EQ(quota.monthly->allowed, 15500);
    ASSERT_TRUE(quota.hourly);  // only the group's: taken when the user's is missing
    EXPECT_EQ(quota.hourly->used, 40);
}

TEST(ServiceQuota, FlatAnswersAndAnswersWithoutDataAreRead) {
    const Json flat = {
        {"data", {{"api_requests_daily", counts(12, 500)}, {"api_requests_monthly", counts(99, 15500)}}}};
    const ServiceQuota quota = read_service_quota(flat);
    EXPECT_EQ(quota.scope, "");
    EXPECT_EQ(quota.daily.used, 12);
    EXPECT_EQ(quota.monthly->used, 99);
    EXPECT_FALSE(quota.hourly);

    const ServiceQuota bare = read_service_quota(Json{{"api_requests_daily", counts(5, 500)}});
    EXPECT_EQ(bare.daily.used, 5);
    EXPECT_FALSE(bare.monthly);

    const ServiceQuota group_only =
        read_service_quota(Json{{"data", {{"api_requests_daily", {{"group", counts(7, 1000)}}}}}});
    EXPECT_EQ(group_only.scope, "group");
    EXPECT_EQ(group_only.daily.allowed, 1000);
    // A whole number written with a fraction is still a count.
    EXPECT_EQ(read_service_quota(Json{{"data", {{"api_requests_daily", {{"used", 3.0}, {"allowed", 500}}}}}})
                  .daily.used,
              3);
}

TEST(ServiceQuota, AnAnswerWithoutReadableDailyFiguresIsAGermanError) {
    const Json cases[] = {
        Json::object(),
        Json{{"data", nullptr}},
        Json{{"data", {{"api_requests_monthly", counts(1, 2)}}}},
        Json{{"data", {{"api_requests_daily", {{"user", {{"used", "viele"}, {"allowed", 500}}}}}}}},
        Json{{"data", {{"api_requests_daily", {{"used", -1}, {"allowed", 500}}}}}},
        Json{{"data", {{"api_requests_daily", {{"used", 1.5}, {"allowed", 500}}}}}},
        Json{{"data", {{"api_requests_daily", {{"used", 4}}}}}},
        Json{{"data", {{"api_requests_daily", Json::array({1, 2})}}}},
        Json::array(),
    };
    for (const Json& body : cases) {
        try {
            read_service_quota(body);
            ADD_FAILURE() << "angenommen: " << body.dump();
        } catch (const VirusTotalError& error) {
            EXPECT_STREQ(
                error.what(),
                "VirusTotal lieferte eine unlesbare Kontingentauskunft (erwartet: Tagesverbrauch und "
                "Tageslimit).");
        }
    }
}

}  // namespace
}  // namespace mcd::core
