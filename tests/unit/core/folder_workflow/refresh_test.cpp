#include "core/folder_workflow/refresh.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/folder_workflow/run_records.h"
#include "core/support/time_text.h"

namespace mcd::core {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

const support::TimePoint NOW = *support::parse_iso("2026-06-15T12:00:00+02:00");

std::string days_ago(double days) {
    return support::iso_local(NOW - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                        std::chrono::duration<double>(days * 86400.0)));
}

FolderFileResult record(const std::string& sha, const std::string& status, const std::string& checked) {
    FolderFileResult r;
    r.local_file.sha256 = sha;
    r.status = status;
    r.last_checked_at = checked;
    return r;
}

std::vector<FolderFileResult> clean_records(int count, double age_days) {
    std::vector<FolderFileResult> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(record(std::string("h").append(std::to_string(i)), "clean", days_ago(age_days)));
    }
    return out;
}

// Distinct 64-digit hex texts that, like real SHA-256 values, differ early (splitmix64 is a bijection).
std::string pseudo_sha256(std::uint64_t n) {
    std::string text;
    for (std::uint64_t part = 0; part < 4; ++part) {
        std::uint64_t z = (n * 4 + part + 1) * 0x9E3779B97F4A7C15ULL;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        char digits[17];
        std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(z));
        text += digits;
    }
    return text;
}

// A fixed sequence instead of the process generator.
UniformRandom fixed(std::vector<double> values) {
    auto index = std::make_shared<std::size_t>(0);
    return [values, index] { return values[(*index)++ % values.size()]; };
}

TEST(Refresh, DueRulesTable) {
    struct Case {
        std::string status;
        std::string checked;
        bool due;
    };
    for (const Case& c :
         {Case{"clean", days_ago(3), false}, Case{"warning", days_ago(29.9), false},
          Case{"unknown", days_ago(29.9), false}, Case{"clean", days_ago(30), true},
          Case{"clean", days_ago(31), true}, Case{"clean", "", true}, Case{"clean", "gestern", true},
          Case{"uploaded", days_ago(1), true}, Case{"error", days_ago(1), true},
          Case{"pending", days_ago(1), true}, Case{"clean", days_ago(-2), false}}) {
        EXPECT_EQ(_is_refresh_due(record("x", c.status, c.checked), NOW), c.due)
            << c.status << " " << c.checked;
    }
    // Offsets are honoured: the same moment written in another zone has the same age.
    EXPECT_FALSE(_is_refresh_due(record("x", "clean", "2026-05-16T10:00:01+00:00"), NOW));
    EXPECT_TRUE(_is_refresh_due(record("x", "clean", "2026-05-16T10:00:00+00:00"), NOW));
}

TEST(Refresh, EmptyAndYoungRecordsSelectNothing) {
    EXPECT_THAT(select_records_for_refresh(std::vector<FolderFileResult>{}, NOW), IsEmpty());
    // The target of 10 records is 2, but answers of 3 days are never sampled.
    EXPECT_THAT(select_records_for_refresh(clean_records(10, 3), NOW), IsEmpty());
}

TEST(Refresh, SamplesTheTargetFromAnswersBetweenSevenAndThirtyDays) {
    EXPECT_EQ(select_records_for_refresh(clean_records(10, 10), NOW).size(), 2u);
    EXPECT_EQ(select_records_for_refresh(clean_records(10, 7), NOW).size(), 2u);
    EXPECT_THAT(select_records_for_refresh(clean_records(10, 6.9), NOW), IsEmpty());
    // Target = round(count × 0.2): 3 → 1, 7 → 1, 8 → 2.
    const std::map<int, std::size_t> targets{{3, 1}, {7, 1}, {8, 2}, {2, 0}, {13, 3}};
    for (const auto& [count, target] : targets) {
        EXPECT_EQ(select_records_for_refresh(clean_records(count, 10), NOW).size(), target) << count;
    }
}

TEST(Refresh, DueRecordsCountAgainstTheTarget) {
    auto records = clean_records(10, 10);
    for (int i = 0; i < 3; ++i) {
        records[static_cast<std::size_t>(i)].status = "pending";
    }
    EXPECT_THAT(select_records_for_refresh(records, NOW), UnorderedElementsAre("h0", "h1", "h2"));
    // One due record leaves room for one sampled record; records of any status count in the total.
    records = clean_records(10, 10);
    records[0].last_checked_at = days_ago(30);
    const auto selected = select_records_for_refresh(records, NOW);
    EXPECT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected.count("h0"), 1u);
}

TEST(Refresh, HeavierWeightsWinWithTheSameRandomNumbers) {
    // Same u for everyone: the key u^(1/w) is larger for the older answer.
    std::vector<FolderFileResult> records{
        record("young", "clean", days_ago(8)), record("old", "clean", days_ago(28)),
        record("mid", "warning", days_ago(15)), record("new", "clean", days_ago(1)),
        record("x", "clean", days_ago(2))};
    EXPECT_THAT(select_records_for_refresh(records, NOW, fixed({0.5})), UnorderedElementsAre("old"));
    // A small u on the old record lets the next one win.
    EXPECT_THAT(select_records_for_refresh(records, NOW, fixed({0.9, 0.01, 0.5})),
                UnorderedElementsAre("young"));
}

TEST(Refresh, WeightedSampleFavoursOlderAnswersOverManyRuns) {
    std::vector<FolderFileResult> records{record("d7", "clean", days_ago(7)),
                                          record("d28", "clean", days_ago(28))};
    for (int i = 0; i < 3; ++i) {
        records.push_back(record("young" + std::to_string(i), "clean", days_ago(1)));
    }
    // 5 records: target 1. The 28-day answer has four times the weight, so about 80 % of first picks.
    int old_picked = 0;
    const int runs = 4000;
    for (int i = 0; i < runs; ++i) {
        old_picked += static_cast<int>(select_records_for_refresh(records, NOW).count("d28"));
    }
    EXPECT_NEAR(static_cast<double>(old_picked) / runs, 0.8, 0.04);
}

TEST(Refresh, AnswersOfTheCurrentRunAreNeverDueWithinIt) {
    // The run began 40 days ago and has been resumed since; its own answers are as old as 40 days.
    const support::TimePoint started = NOW - std::chrono::hours(24 * 40);
    struct Case {
        std::string checked;
        bool due;
    };
    for (const Case& c : {Case{days_ago(39.9), false}, Case{days_ago(40), false}, Case{days_ago(20), false},
                          Case{days_ago(40.01), true}, Case{days_ago(400), true}, Case{"", true}}) {
        EXPECT_EQ(_is_refresh_due(record("x", "clean", c.checked), NOW, started), c.due) << c.checked;
    }
    // The moment of the start written with another offset is still within the run.
    const std::string start_in_utc = support::iso_utc(started);
    EXPECT_FALSE(_is_refresh_due(record("x", "clean", start_in_utc), NOW, started));
    // Without an answer the status decides, whatever the time.
    EXPECT_TRUE(_is_refresh_due(record("x", "error", days_ago(1)), NOW, started));

    // Nor are they sampled: ten 10-day-old answers of this run give nothing, of an earlier run the target.
    const auto records = clean_records(10, 10);
    EXPECT_THAT(select_records_for_refresh(records, NOW, {}, NOW - std::chrono::hours(24 * 11)), IsEmpty());
    EXPECT_EQ(select_records_for_refresh(records, NOW, {}, NOW - std::chrono::hours(24 * 9)).size(), 2u);
}

TEST(Refresh, RecordsWithoutAnswerComeBeforeRenewals) {
    const std::vector<FolderFileResult> records{
        record("expired", "clean", days_ago(45)),    record("new", "pending", ""),
        record("fresh", "warning", days_ago(2)),     record("failed", "error", days_ago(45)),
        record("sampled", "clean", days_ago(12)),    record("unreadable", "clean", "gestern"),
        record("uploaded", "uploaded", days_ago(1)), record("late", "pending", "")};
    const std::set<std::string> refresh{"expired",    "new",      "failed", "sampled",
                                        "unreadable", "uploaded", "late"};
    std::vector<std::string> order;
    for (const std::size_t position : records_in_query_order(records, refresh)) {
        order.push_back(records[position].sha256());
    }
    EXPECT_THAT(
        order, ElementsAre("new", "fresh", "failed", "uploaded", "late", "expired", "sampled", "unreadable"));
}

// A folder run of 20,000 distinct files at 480 answers a day, resumed every day, driven through the
// selection and order a run uses: 17,000 files never asked and 3,000 whose answers expired before the run.
// Every file is asked exactly once, the new ones first, and the run finishes on day ⌈20,000 / 480⌉ = 42.
TEST(Refresh, ADailyResumedRunAsksEveryHashOnceAndFinishes) {
    constexpr std::size_t FILES = 20000;
    constexpr std::size_t EXPIRED = 3000;
    constexpr int PER_DAY = 480;
    const support::TimePoint started = NOW;
    std::vector<FolderFileResult> records;
    records.reserve(FILES);
    for (std::size_t i = 0; i < FILES; ++i) {
        const bool expired = i % (FILES / EXPIRED) == 0 && i / (FILES / EXPIRED) < EXPIRED;
        records.push_back(
            record(pseudo_sha256(i), expired ? "clean" : "pending", expired ? days_ago(45) : std::string()));
    }
    std::vector<int> asked(FILES, 0);
    int finished_on = 0;
    bool renewal_before_new = false;
    for (int day = 1; day <= 60 && finished_on == 0; ++day) {
        const support::TimePoint now = started + std::chrono::hours(24 * (day - 1)) + std::chrono::minutes(5);
        const std::string answered_at = support::iso_local(now);
        const auto refresh = select_records_for_refresh(records, now, fixed({0.3, 0.7, 0.5}), started);
        int budget = PER_DAY;
        bool stopped = false;
        bool renewed_today = false;
        for (const std::size_t position : records_in_query_order(records, refresh)) {
            FolderFileResult& r = records[position];
            if (r.status == "clean" && refresh.count(r.sha256()) == 0) {
                continue;  // settled and not due
            }
            if (budget == 0) {
                stopped = true;  // the daily limit ends today's run
                break;
            }
            const bool renewal = r.status == "clean";
            renewal_before_new = renewal_before_new || (renewed_today && !renewal);
            renewed_today = renewed_today || renewal;
            --budget;
            ++asked[position];
            r.status = "clean";
            r.last_checked_at = answered_at;
        }
        if (!stopped) {
            finished_on = day;
        }
    }
    EXPECT_EQ(finished_on, 42);
    EXPECT_FALSE(renewal_before_new);
    long long total = 0;
    for (const int n : asked) {
        total += n;
    }
    EXPECT_EQ(total, static_cast<long long>(FILES));
    EXPECT_EQ(*std::max_element(asked.begin(), asked.end()), 1);
}

}  // namespace
}  // namespace mcd::core
