#include "core/support/time_text.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include "support/test_support.h"

namespace mcd::support {
namespace {

using namespace std::chrono;

class TimeTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        env_ = std::make_unique<testing::EnvGuard>();
        env_->set("TZ", "Europe/Berlin");
        tzset();
    }
    void TearDown() override {
        env_.reset();
        tzset();
    }
    std::unique_ptr<testing::EnvGuard> env_;
};

TEST_F(TimeTextTest, LocalAndUtcForms) {
    // 2025-03-07 13:05:09 UTC is 14:05:09 in Berlin (winter time, +01:00).
    const TimePoint moment = from_unix_seconds(1741352709);
    EXPECT_EQ(iso_local(moment), "2025-03-07T14:05:09+01:00");
    EXPECT_EQ(iso_utc(moment), "2025-03-07T13:05:09+00:00");
    EXPECT_EQ(iso_local(moment + microseconds(120)), "2025-03-07T14:05:09.000120+01:00");
    // Summer time.
    EXPECT_EQ(iso_local(from_unix_seconds(1751371200)), "2025-07-01T14:00:00+02:00");
    EXPECT_EQ(format_local(moment, "%d.%m.%Y, %H:%M"), "07.03.2025, 14:05");
    EXPECT_EQ(utc_date(moment), "2025-03-07");
    // Zones west of UTC and with half hours.
    env_->set("TZ", "America/St_Johns");
    tzset();
    EXPECT_EQ(iso_local(moment + microseconds(999999)), "2025-03-07T09:35:09.999999-03:30");
}

TEST_F(TimeTextTest, ParsingRoundTripsAndAcceptsCommonForms) {
    const TimePoint moment = from_unix_seconds(1741352709) + microseconds(654321);
    EXPECT_EQ(parse_iso(iso_local(moment)), moment);
    EXPECT_EQ(parse_iso(iso_utc(moment)), moment);
    EXPECT_EQ(parse_iso("2025-03-07T13:05:09Z"), from_unix_seconds(1741352709));
    EXPECT_EQ(parse_iso("2025-03-07 14:05:09+0100"), from_unix_seconds(1741352709));
    EXPECT_EQ(parse_iso("2025-03-07T14:05:09"), from_unix_seconds(1741352709));  // naive = local
    EXPECT_EQ(parse_iso("2025-03-07T14:05:09.5+01:00"), from_unix_seconds(1741352709) + milliseconds(500));
    for (const char* bad :
         {"", "gestern", "2025-13-01T00:00:00", "2025-03-07T14:05:09+01:00x", "2025-03-07T"}) {
        EXPECT_FALSE(parse_iso(bad)) << bad;
    }
}

TEST_F(TimeTextTest, SecondsUntilUtcMidnight) {
    EXPECT_EQ(seconds_until_utc_midnight(from_unix_seconds(86400LL * 20000)), 86400);
    EXPECT_EQ(seconds_until_utc_midnight(from_unix_seconds(86400LL * 20000 - 30)), 30);
}

TEST_F(TimeTextTest, MomentsBeyondTheClockRangeAreHeldAtItsEnds) {
    // Nanoseconds since 1970 in 64 bits end in April 2262 and begin in September 1677.
    const TimePoint last = from_unix_seconds(9223372035);
    const TimePoint first = from_unix_seconds(-9223372035);
    for (const long long seconds : {9223372036LL, 253402300799LL, 9223372036854775807LL}) {
        EXPECT_EQ(from_unix_seconds(seconds), last) << seconds;
    }
    EXPECT_EQ(from_unix_seconds(-9223372036854775807LL), first);
    EXPECT_EQ(parse_iso("9999-12-31T23:59:59.999999+00:00"), last);
    EXPECT_EQ(parse_iso("9999-12-31 23:59:59"), last);  // local time, no offset
    EXPECT_EQ(parse_iso("0001-01-01T00:00:00Z"), first);
    EXPECT_EQ(iso_utc(last), "2262-04-11T23:47:15+00:00");
    // Within the range nothing changes.
    EXPECT_EQ(iso_utc(*parse_iso("2262-04-11T23:47:14.5+00:00")), "2262-04-11T23:47:14.500000+00:00");
}

}  // namespace
}  // namespace mcd::support
