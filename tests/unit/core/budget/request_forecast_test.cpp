#include "core/budget/request_forecast.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace mcd::core {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr std::uintmax_t MIB = 1024 * 1024;

TEST(RequestForecast, GermanCountsGroupThousandsWithADot) {
    const struct {
        long long value;
        const char* text;
    } cases[] = {{0, "0"},        {7, "7"},          {999, "999"},           {1000, "1.000"},
                 {1240, "1.240"}, {15500, "15.500"}, {1234567, "1.234.567"}, {-1240, "-1.240"}};
    for (const auto& c : cases) {
        EXPECT_EQ(german_count(c.value), c.text) << c.value;
    }
}

// One record at a time: what its step and the expected answer cost.
TEST(RequestForecast, EachRecordCostsWhatItsStepAndTheExpectedAnswerLeaveOpen) {
    QueryStep settled;
    settled.settled = true;
    QueryStep awaits;
    awaits.awaits_analysis = true;
    QueryStep ask;
    ask.asks = true;
    QueryStep ask_or_upload = ask;
    ask_or_upload.may_upload = true;
    QueryStep upload_only;
    upload_only.may_upload = true;
    const QueryStep backup_copy;  // a recent unknown, found only as a backup copy: nothing to do

    const struct {
        const char* name;
        QueryStep step;
        ExpectedAnswer expected;
        std::uintmax_t size;
        long long lookups, uploads_min, uploads_max, addresses_min, addresses_max, polls_min, polls_max,
            reports_min, reports_max;
        std::size_t without_request;
    } cases[] = {
        {"settled", settled, ExpectedAnswer::known, MIB, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
        {"open analysis", awaits, ExpectedAnswer::either, MIB, 0, 0, 0, 0, 0, 1, 91, 1, 1, 0},
        {"refresh", ask, ExpectedAnswer::known, MIB, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"new, no upload", ask, ExpectedAnswer::either, MIB, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"new, upload allowed", ask_or_upload, ExpectedAnswer::either, MIB, 1, 0, 1, 0, 0, 0, 91, 0, 1, 0},
        {"known, upload allowed", ask_or_upload, ExpectedAnswer::known, MIB, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"unknown due, upload allowed", ask_or_upload, ExpectedAnswer::unknown, MIB, 1, 1, 1, 0, 0, 1, 91, 1,
         1, 0},
        {"recent unknown, upload", upload_only, ExpectedAnswer::unknown, MIB, 0, 1, 1, 0, 0, 1, 91, 1, 1, 0},
        {"32 MiB exactly", upload_only, ExpectedAnswer::unknown, 32 * MIB, 0, 1, 1, 0, 0, 1, 91, 1, 1, 0},
        {"above 32 MiB", upload_only, ExpectedAnswer::unknown, 32 * MIB + 1, 0, 1, 1, 1, 1, 1, 91, 1, 1, 0},
        {"new above 32 MiB", ask_or_upload, ExpectedAnswer::either, 40 * MIB, 1, 0, 1, 0, 1, 0, 91, 0, 1, 0},
        {"above 650 MiB", upload_only, ExpectedAnswer::unknown, 650 * MIB + 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
        {"backup copy", backup_copy, ExpectedAnswer::unknown, MIB, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        RequestForecast forecast;
        add_record_requests(forecast, c.step, c.expected, c.size, 91);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(forecast.files, 1u);
        EXPECT_EQ(forecast.lookups, c.lookups);
        EXPECT_EQ(forecast.uploads.min, c.uploads_min);
        EXPECT_EQ(forecast.uploads.max, c.uploads_max);
        EXPECT_EQ(forecast.upload_addresses.min, c.addresses_min);
        EXPECT_EQ(forecast.upload_addresses.max, c.addresses_max);
        EXPECT_EQ(forecast.analysis_polls.min, c.polls_min);
        EXPECT_EQ(forecast.analysis_polls.max, c.polls_max);
        EXPECT_EQ(forecast.reports_after_analysis.min, c.reports_min);
        EXPECT_EQ(forecast.reports_after_analysis.max, c.reports_max);
        EXPECT_EQ(forecast.without_request, c.without_request);
        EXPECT_EQ(forecast.reanalyses, 0);
    }
}

TEST(RequestForecast, PollsOfOneWaitFollowThePacing) {
    EXPECT_EQ(polls_per_wait(1800, 20), 91);  // at 0, 20, …, 1780 and one begun just before the end
    EXPECT_EQ(polls_per_wait(900, 20), 46);
    EXPECT_EQ(polls_per_wait(1800, 15.2), 120);
    EXPECT_EQ(polls_per_wait(10, 20), 2);
    EXPECT_EQ(polls_per_wait(1800, 0), std::nullopt);  // no pause: only the analysis' length bounds them

    RequestForecast unbounded;
    QueryStep awaits;
    awaits.awaits_analysis = true;
    add_record_requests(unbounded, awaits, ExpectedAnswer::either, MIB, std::nullopt);
    EXPECT_EQ(unbounded.total().min, 2);
    EXPECT_EQ(unbounded.total().max, std::nullopt);
    EXPECT_EQ(unbounded.days().max, std::nullopt);
    EXPECT_EQ(forecast_headline(unbounded),
              "Voraussichtlich mindestens 2 Anfragen; heute frei: 480; mindestens 1 Tag");
}

TEST(RequestForecast, DaysCountTodayWhileAnythingIsLeftThenTheDailyLimit) {
    const struct {
        long long requests, free_today;
        long long days;
    } cases[] = {{0, 455, 0},   {1, 455, 1},   {455, 455, 1}, {456, 455, 2}, {1240, 455, 3},
                 {935, 455, 2}, {936, 455, 3}, {10, 0, 1},    {480, 0, 1},   {481, 0, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(RequestForecast::days_for(c.requests, c.free_today, 480), c.days)
            << c.requests << " bei " << c.free_today << " frei";
    }
}

TEST(RequestForecast, HeadlineAndBreakdown) {
    RequestForecast plain;
    plain.lookups = 1240;
    plain.counted_today = 25;
    EXPECT_EQ(forecast_headline(plain), "Voraussichtlich 1.240 Anfragen; heute frei: 455; etwa 3 Tage");

    RequestForecast none;
    none.counted_today = 500;  // counted beyond the stop (a resend) leaves nothing, never less
    EXPECT_EQ(forecast_headline(none), "Voraussichtlich 0 Anfragen; heute frei: 0");

    RequestForecast one;
    one.lookups = 1;
    EXPECT_EQ(forecast_headline(one), "Voraussichtlich 1 Anfrage; heute frei: 480; etwa 1 Tag");

    RequestForecast ranged;
    ranged.counted_today = 470;
    QueryStep ask_or_upload;
    ask_or_upload.asks = true;
    ask_or_upload.may_upload = true;
    for (int i = 0; i < 10; ++i) {
        add_record_requests(ranged, ask_or_upload, ExpectedAnswer::either, i == 0 ? 40 * MIB : MIB, 91);
    }
    add_forecast_notes(ranged, 1800, 20);
    EXPECT_EQ(ranged.total().min, 10);
    EXPECT_EQ(ranged.total().max, 10 + 10 + 1 + 910 + 10);
    const std::vector<std::string> lines = forecast_lines(ranged);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Voraussichtlich 10 bis 941 Anfragen; heute frei: 10; etwa 1 bis 3 Tage");
    EXPECT_EQ(
        lines[1],
        "Davon: 10 Berichtsabfragen, 0 bis 10 Uploads (davon 0 bis 1 mit Upload-Adresse, je eine Anfrage "
        "mehr), 0 bis 910 Analyseabfragen, 0 bis 10 Berichte nach der Analyse. 10 eindeutige Dateien, davon "
        "0 ohne Anfrage; heute gezählt: 470, Stopp bei 480 Anfragen je UTC-Tag.");
    EXPECT_THAT(lines[2], HasSubstr("dass VirusTotal 10 neue Dateien nicht kennt"));
    EXPECT_EQ(lines[3],
              "Eine Analyse wird alle 20 Sekunden abgefragt, bis sie fertig ist, höchstens 30 Minuten lang.");
    EXPECT_EQ(forecast_comparison(ranged, 23), "Anfragen dieses Laufs: 23; vorhergesagt: 10 bis 941.");

    const Json payload = forecast_payload(ranged);
    EXPECT_EQ(payload["message"], lines[0]);
    EXPECT_EQ(payload["requests"], Json({{"min", 10}, {"max", 941}}));
    EXPECT_EQ(payload["free_today"], 10);
    EXPECT_EQ(payload["days"], Json({{"min", 1}, {"max", 3}}));
    EXPECT_EQ(payload["upload_addresses"], Json({{"min", 0}, {"max", 1}}));
    EXPECT_EQ(payload["reanalyses"], 0);
}

}  // namespace
}  // namespace mcd::core
