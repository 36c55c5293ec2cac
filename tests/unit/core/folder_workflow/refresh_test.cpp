#include "core/folder_workflow/refresh.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "core/folder_workflow/run_records.h"
#include "core/support/time_text.h"

namespace mcd::core {
namespace {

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
        out.push_back(record("h" + std::to_string(i), "clean", days_ago(age_days)));
    }
    return out;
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

}  // namespace
}  // namespace mcd::core
