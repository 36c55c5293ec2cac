#include "core/tracking/recheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/tracking/report_tracker.h"
#include "unit/core/service/vt_client_test_support.h"
#include "unit/core/tracking/tracking_test_support.h"

namespace mcd::core {

namespace {

using namespace tracking_testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class RecheckTest : public VtClientTest {
  protected:
    void SetUp() override {
        start_standin();
        tracker_ = std::make_shared<ReportTracker>(data_dir() / "report-tracking.json", &clock_);
        VirusTotalClientOptions client_options = options();
        client_options.on_report = tracking_observer(tracker_);
        client_ = make_client(std::move(client_options));
    }

    // The stand-in answers the file's report with these verdicts from now on.
    void script(const std::string& sha256, long long analysis_date, const Verdicts& verdicts) {
        scripted_[sha256] =
            scripted_answer(sha256, report_body(sha256, names_[sha256], analysis_date, verdicts));
        nlohmann::json rules = nlohmann::json::array();
        for (const auto& [sha, rule] : scripted_) {
            rules.push_back(rule);
        }
        set_faults(rules);
    }

    // Requests the stand-in saw since the last call.
    std::vector<nlohmann::json> new_requests() {
        const auto all = requests();
        std::vector<nlohmann::json> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
        seen_ = all.size();
        return fresh;
    }

    RecheckResult recheck(std::size_t budget = DEFAULT_RECHECK_BUDGET) {
        RecheckOptions recheck_options;
        recheck_options.budget = budget;
        return run_recheck(*client_, *tracker_, recheck_options);
    }

    const TrackedEntry& entry(const std::vector<TrackedEntry>& entries, const std::string& engine) {
        for (const TrackedEntry& item : entries) {
            if (item.engine == engine) {
                return item;
            }
        }
        throw std::runtime_error("no entry for " + engine);
    }

    std::shared_ptr<ReportTracker> tracker_;
    std::unique_ptr<VirusTotalClient> client_;
    std::map<std::string, nlohmann::json> scripted_;
    std::map<std::string, std::string> names_;
    std::size_t seen_ = 0;
};

std::vector<std::string> kinds(const TrackedEntry& entry) {
    std::vector<std::string> result;
    for (const TrackingEvent& event : entry.events) {
        result.push_back(event.kind);
    }
    return result;
}

TEST_F(RecheckTest, SentReportsAreFollowedDayByDayUntilClearedOrUnanswered) {
    const std::string sha = FLAGGED_SHA;
    names_[sha] = "tool.exe";
    const auto day0 = clock_.now();
    // The detection was analysed two hours before the author saw it and reported it.
    script(sha, unix_at(day0) - 7200,
           {{"Avast", "malicious"}, {"Microsoft", "malicious"}, {"Sophos", "undetected"}});
    client_->get_file_report(sha);
    tracker_->mark_sent(sha, "avast", "Formular");
    tracker_->mark_sent(sha, "Microsoft", "E-Mail", "T-4711");
    new_requests();

    // Day 0: nothing is due yet.
    RecheckResult result = recheck();
    EXPECT_EQ(result.due, 0u);
    EXPECT_THAT(new_requests(), IsEmpty());

    // Day 1: the service's last analysis is older than the reports, so a reanalysis is asked for instead
    // of the report; nobody polls it.
    clock_.advance(DAY);
    result = recheck();
    ASSERT_EQ(result.outcomes.size(), 1u);
    EXPECT_EQ(result.outcomes[0].action, RecheckOutcome::Action::reanalysis);
    auto sent = new_requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["method"], "POST");
    EXPECT_EQ(sent[0]["path"], "/api/v3/files/" + sha + "/analyse");

    // Day 3: the recheck reads the reanalysis; both still detect.
    clock_.advance(2 * DAY);
    script(sha, unix_at(day0 + std::chrono::hours(25)),
           {{"Avast", "malicious"}, {"Microsoft", "malicious"}, {"Sophos", "undetected"}});
    result = recheck();
    sent = new_requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["method"], "GET");
    EXPECT_THAT(result.outcomes[0].changes, IsEmpty());
    EXPECT_THAT(result.outcomes[0].still_detected, ElementsAre("Avast", "Microsoft"));

    // Day 5: Avast clears the file; the next recheck is not due before day 7.
    clock_.advance(2 * DAY);
    script(sha, unix_at(day0 + std::chrono::hours(5 * 24)),
           {{"Avast", "undetected"}, {"Microsoft", "malicious"}, {"Sophos", "undetected"}});
    result = recheck();
    EXPECT_EQ(result.due, 0u);
    EXPECT_THAT(new_requests(), IsEmpty());
    EXPECT_EQ(entry(tracker_->entries(), "Avast").state(), "gesendet");

    // Day 7: the recheck reads the clearing; it counts from the sending to the analysis of day 5.
    clock_.advance(2 * DAY);
    result = recheck();
    EXPECT_EQ(new_requests().size(), 1u);
    ASSERT_EQ(result.outcomes[0].changes.size(), 1u);
    EXPECT_EQ(result.outcomes[0].changes[0].engine, "Avast");
    EXPECT_EQ(result.outcomes[0].changes[0].kind, "bereinigt");
    const TrackedEntry avast = entry(tracker_->entries(), "Avast");
    EXPECT_THAT(kinds(avast), ElementsAre("erkannt", "gesendet", "bereinigt"));
    EXPECT_EQ(avast.events.back().last_analysis_date, unix_at(day0 + std::chrono::hours(5 * 24)));
    ASSERT_TRUE(avast.days_to_clear());
    EXPECT_NEAR(*avast.days_to_clear(), 5.0, 0.01);
    EXPECT_EQ(entry(tracker_->entries(), "Microsoft").state(), "gesendet");

    // Day 14: Microsoft still detects two weeks after the report.
    clock_.advance(7 * DAY);
    result = recheck();
    EXPECT_EQ(new_requests().size(), 1u);
    const TrackedEntry microsoft = entry(tracker_->entries(), "Microsoft");
    EXPECT_THAT(kinds(microsoft), ElementsAre("erkannt", "gesendet", "keine Reaktion"));
    EXPECT_EQ(microsoft.events[1].ticket, "T-4711");
    EXPECT_TRUE(microsoft.is_open());

    // Day 15 to 29: nothing due; day 30: the next one.
    clock_.advance(DAY);
    EXPECT_EQ(recheck().requests, 0u);
    EXPECT_THAT(new_requests(), IsEmpty());
    clock_.advance(15 * DAY);
    EXPECT_EQ(recheck().requests, 1u);

    const auto medians = median_days_to_clear(tracker_->entries());
    ASSERT_EQ(medians.size(), 1u);
    EXPECT_EQ(medians[0].vendor, "Avast");
    EXPECT_NEAR(medians[0].median_days, 5.0, 0.01);
}

TEST_F(RecheckTest, ARecheckAsksForTheMostOverdueFilesWithinItsBudget) {
    const std::vector<std::string> shas = {std::string(64, 'a'), std::string(64, 'b'), std::string(64, 'c')};
    for (std::size_t i = 0; i < shas.size(); ++i) {
        names_[shas[i]] = "tool-" + std::to_string(i) + ".exe";
        tracker_->observe(
            report_of(shas[i], names_[shas[i]], unix_at(clock_.now()), {{"Sophos", "malicious"}}));
        tracker_->mark_sent(shas[i], "Sophos", "Portal");
        script(shas[i], unix_at(clock_.now()), {{"Sophos", "malicious"}});
        clock_.advance(DAY);  // the next file is reported a day later
    }
    new_requests();
    clock_.advance(DAY);  // day 4 after the first report: all three are due, the first one most

    const auto due = tracker_->due_rechecks();
    ASSERT_EQ(due.size(), 3u);
    EXPECT_EQ(due[0].sha256, shas[0]);
    EXPECT_EQ(due[2].sha256, shas[2]);

    RecheckResult result = recheck(2);
    EXPECT_EQ(result.due, 3u);
    EXPECT_EQ(result.requests, 2u);
    auto sent = new_requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["path"], "/api/v3/files/" + shas[0]);
    EXPECT_EQ(sent[1]["path"], "/api/v3/files/" + shas[1]);
    EXPECT_THAT(result.message(), ::testing::HasSubstr("1 fällige Dateien warten"));

    result = recheck(2);
    EXPECT_EQ(result.requests, 1u);
    sent = new_requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["path"], "/api/v3/files/" + shas[2]);

    result = recheck(2);
    EXPECT_EQ(result.requests, 0u);
    EXPECT_THAT(new_requests(), IsEmpty());
    EXPECT_THAT(result.message(), ::testing::HasSubstr("Keine Nachprüfung fällig"));
}

TEST_F(RecheckTest, TheDailyLimitEndsARecheckWithTheAnswersSoFarKept) {
    const std::vector<std::string> shas = {std::string(64, 'd'), std::string(64, 'e')};
    for (const std::string& sha : shas) {
        names_[sha] = sha.substr(0, 1) + ".exe";
        tracker_->observe(report_of(sha, names_[sha], unix_at(clock_.now()), {{"Avast", "malicious"}}));
        tracker_->mark_sent(sha, "Avast", "");
        script(sha, unix_at(clock_.now()), {{"Avast", "undetected"}});
    }
    clock_.advance(DAY);
    // One request is left before the local stop at 480.
    write_quota(R"({"date_utc": ")" + support::utc_date(clock_.now()) + R"(", "requests": 479})");
    EXPECT_THROW(recheck(), VirusTotalQuotaExceeded);
    EXPECT_EQ(requests().size(), 1u);
    std::size_t cleared = 0;
    for (const TrackedEntry& item : tracker_->entries()) {
        cleared += item.state() == "bereinigt" ? 1u : 0u;
    }
    EXPECT_EQ(cleared, 1u);
}

}  // namespace

}  // namespace mcd::core
