#include "core/budget/daily_budget.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

#include "support/test_support.h"

namespace mcd::core {
namespace {

// Local time in the given zone for the test's length; the process's zone afterwards.
class LocalZone {
  public:
    explicit LocalZone(const char* zone) {
        env_.emplace();
        env_->set("TZ", zone);
        ::tzset();
    }
    ~LocalZone() {
        env_.reset();
        ::tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

  private:
    std::optional<mcd::testing::EnvGuard> env_;
};

TEST(DailyBudget, TextsShowTheCountAndTheNextResetInLocalTime) {
    EXPECT_EQ(daily_budget_text(83, 480), "Heute: 83 von 480 Anfragen");
    EXPECT_EQ(daily_budget_text(1200, 4800), "Heute: 1.200 von 4.800 Anfragen");

    {
        const LocalZone berlin("Europe/Berlin");
        // Winter: midnight UTC is 01:00 in Berlin; summer: 02:00.
        EXPECT_EQ(next_reset_text(*support::parse_iso("2027-01-02T13:30:00+00:00")), "neu ab 01:00");
        EXPECT_EQ(next_reset_text(*support::parse_iso("2027-07-02T23:30:00+00:00")), "neu ab 02:00");
        EXPECT_EQ(next_daily_reset(*support::parse_iso("2027-07-02T23:30:00+00:00")),
                  *support::parse_iso("2027-07-03T00:00:00+00:00"));
    }
    const LocalZone utc("UTC");
    EXPECT_EQ(next_reset_text(*support::parse_iso("2027-01-02T13:30:00+00:00")), "neu ab 00:00");
}

}  // namespace
}  // namespace mcd::core
