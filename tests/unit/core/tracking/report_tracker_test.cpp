#include "core/tracking/report_tracker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/support/json_file.h"
#include "core/vendor/report_texts.h"
#include "support/test_support.h"
#include "unit/core/tracking/tracking_test_support.h"

namespace mcd::core {

namespace {

namespace fs = std::filesystem;
using namespace tracking_testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const std::string SHA = std::string(64, 'f');

class ReportTrackerTest : public ::testing::Test {
  protected:
    fs::path path() const { return dir_ / "report-tracking.json"; }

    std::vector<std::string> kinds(const std::string& engine) {
        for (const TrackedEntry& entry : tracker_.entries()) {
            if (entry.engine == engine) {
                std::vector<std::string> result;
                for (const TrackingEvent& event : entry.events) {
                    result.push_back(event.kind);
                }
                return result;
            }
        }
        return {};
    }

    // An answer analysed `hours` after the start.
    std::vector<TrackingChange> answer(double hours, const Verdicts& verdicts) {
        const auto analysed = start_ + std::chrono::seconds(static_cast<long long>(hours * 3600));
        return tracker_.observe(report_of(SHA, "tool.exe", unix_at(analysed), verdicts));
    }

    mcd::testing::TempDir dir_;
    const std::chrono::system_clock::time_point start_ =
        std::chrono::sys_days{std::chrono::year{2026} / 11 / 2};
    support::VirtualClock clock_{start_};
    ReportTracker tracker_{dir_ / "report-tracking.json", &clock_};
};

TEST_F(ReportTrackerTest, FilesWithoutDetectionStayOutOfTheFile) {
    EXPECT_THAT(answer(0, {{"Avast", "undetected"}}), IsEmpty());
    EXPECT_FALSE(fs::exists(path()));
    EXPECT_THAT(tracker_.entries(), IsEmpty());
}

TEST_F(ReportTrackerTest, AnswersMoveEachEngineThroughItsStates) {
    answer(0, {{"Avast", "malicious"}, {"Sophos", "suspicious"}, {"Kaspersky", "undetected"}});
    EXPECT_THAT(kinds("Avast"), ElementsAre("erkannt"));
    EXPECT_THAT(kinds("Sophos"), ElementsAre("erkannt"));
    EXPECT_THAT(kinds("Kaspersky"), IsEmpty());  // never detected, not tracked

    // A missing engine, a time-out or an unsupported type say nothing about a clearing.
    clock_.advance(DAY);
    answer(24, {{"Avast", "timeout"}, {"Sophos", "type-unsupported"}});
    EXPECT_THAT(kinds("Avast"), ElementsAre("erkannt"));
    EXPECT_THAT(kinds("Sophos"), ElementsAre("erkannt"));

    clock_.advance(DAY);
    const auto changes = answer(48, {{"Avast", "undetected"}, {"Sophos", "harmless"}});
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].kind, "bereinigt");
    EXPECT_EQ(changes[0].last_analysis_date, unix_at(start_ + std::chrono::hours(48)));

    // An older analysis read later (a copy from somewhere) changes no state.
    clock_.advance(DAY);
    EXPECT_THAT(answer(1, {{"Avast", "malicious"}}), IsEmpty());

    clock_.advance(DAY);
    answer(96, {{"Avast", "malicious"}, {"Sophos", "undetected"}});
    EXPECT_THAT(kinds("Avast"), ElementsAre("erkannt", "bereinigt", "erneut erkannt"));
    EXPECT_THAT(kinds("Sophos"), ElementsAre("erkannt", "bereinigt"));

    // The timeline holds every answer read with the tracked engines' verdicts.
    const auto file = tracker_.file(SHA);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->checks.size(), 4u);  // the stale answer was read, but is not a point of the timeline
    EXPECT_THAT(file->checks.back().detected, ElementsAre("Avast"));
    EXPECT_THAT(file->checks.back().clean, ElementsAre("Sophos"));
}

TEST_F(ReportTrackerTest, NoResponseNeedsTwoWeeksAndAnAnalysisAfterTheSending) {
    answer(0, {{"Microsoft", "malicious"}});
    clock_.advance(3600);
    tracker_.mark_sent(SHA, "Microsoft", "Portal", "", "über das Einsendeportal");
    // 20 days later, but the service has not analysed the file since the sending.
    clock_.advance(20 * DAY);
    answer(0.5, {{"Microsoft", "malicious"}});
    EXPECT_THAT(kinds("Microsoft"), ElementsAre("erkannt", "gesendet"));
    // An analysis 13 days after the sending is too early; one at day 20 is not.
    answer(24 * 13, {{"Microsoft", "malicious"}});
    EXPECT_THAT(kinds("Microsoft"), ElementsAre("erkannt", "gesendet", "keine Reaktion"));
    answer(24 * 20, {{"Microsoft", "malicious"}});
    EXPECT_THAT(kinds("Microsoft"), ElementsAre("erkannt", "gesendet", "keine Reaktion"));
    const auto entries = tracker_.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].events[1].channel, "Portal");
    EXPECT_EQ(entries[0].events[1].note, "über das Einsendeportal");
    EXPECT_NEAR(*entries[0].days_since_sent(clock_.now()), 20.0, 0.01);
}

TEST_F(ReportTrackerTest, MarkingASendingNeedsATrackedFileEngineAndChannel) {
    answer(0, {{"ESET-NOD32", "malicious"}, {"Avast", "malicious"}});
    const TrackedEntry sent =
        tracker_.mark_sent(SHA.substr(0, 10) + std::string(54, 'F'), "eset-nod32", "formular");
    EXPECT_EQ(sent.vendor, "ESET");
    EXPECT_EQ(sent.events.back().channel, "Formular");
    EXPECT_EQ(tracker_.mark_sent(SHA, "Avast", "").events.back().channel, "E-Mail");

    const auto message_of = [&](const std::string& sha, const std::string& engine,
                                const std::string& channel) {
        try {
            tracker_.mark_sent(sha, engine, channel);
        } catch (const TrackingError& error) {
            return std::string(error.what());
        }
        return std::string("kein Fehler");
    };
    EXPECT_THAT(message_of(std::string(64, '0'), "Avast", ""), HasSubstr("keine Erkennung verzeichnet"));
    EXPECT_THAT(message_of(SHA, "Sophos", ""), HasSubstr("verzeichnet sind: Avast, ESET-NOD32."));
    EXPECT_THAT(message_of(SHA, "Avast", "Fax"), HasSubstr("Unbekannter Meldeweg „Fax“"));

    // A sending recorded later keeps its own day, which the rechecks count from; none in the future.
    clock_.advance(5 * DAY);
    const auto three_days_ago = clock_.now() - std::chrono::hours(72);
    const TrackedEntry late = tracker_.mark_sent(SHA, "Avast", "Portal", {}, {}, three_days_ago);
    EXPECT_EQ(support::parse_iso(late.events.back().at), three_days_ago);
    EXPECT_NEAR(*late.days_since_sent(clock_.now()), 3.0, 1e-6);
    const std::size_t events = late.events.size();
    EXPECT_THROW(tracker_.mark_sent(SHA, "Avast", "Portal", {}, {}, clock_.now() + std::chrono::hours(1)),
                 TrackingError);
    EXPECT_EQ(ReportTracker(path(), &clock_).file(SHA)->entries.front().events.size(), events);
}

TEST_F(ReportTrackerTest, ADamagedFileIsKeptBesideBeforeItIsReplaced) {
    mcd::testing::write_file(path(), "{\"files\": {\"abc\": [");
    answer(0, {{"Avast", "malicious"}});
    EXPECT_THAT(kinds("Avast"), ElementsAre("erkannt"));
    std::vector<std::string> kept;
    for (const auto& item : fs::directory_iterator(dir_.path())) {
        if (item.path().filename().string().rfind("report-tracking.json.damaged-", 0) == 0) {
            kept.push_back(mcd::testing::read_file(item.path()));
        }
    }
    EXPECT_THAT(kept, ElementsAre("{\"files\": {\"abc\": ["));
    // A second process sees what the first wrote.
    ReportTracker other(path(), &clock_);
    EXPECT_EQ(other.entries().size(), 1u);
}

TEST(ReportTrackerPreparedTest, WritingTextsOrDraftsMarksTheDetectionsPrepared) {
    mcd::testing::TempDir dir;
    mcd::testing::EnvGuard env;
    env.set("MCD_DATA_DIR", dir.path().string());
    LocalFileInfo local_file;
    local_file.path = dir.path() / "bin" / "tool.exe";
    local_file.sha256 = SHA;
    EngineResult avast{"Avast", "malicious", "Win32:Evo-gen", "blacklist", "1", "2"};
    EngineResult sophos{"Sophos", "suspicious", "", "blacklist", "1", "2"};
    EngineResult clean{"Kaspersky", "undetected", "", "blacklist", "1", "2"};

    write_prepared_reports(local_file, {avast});
    write_email_draft(local_file, sophos);
    write_email_draft(local_file, clean);  // a draft for an engine without detection is not a detection
    write_email_draft(local_file, avast);  // once prepared stays one event

    ReportTracker tracker(dir.path() / "report-tracking.json");
    const auto entries = tracker.entries();
    ASSERT_EQ(entries.size(), 2u);
    for (const TrackedEntry& entry : entries) {
        ASSERT_EQ(entry.events.size(), 2u) << entry.engine;
        EXPECT_EQ(entry.events[0].kind, "erkannt");
        EXPECT_EQ(entry.events[1].kind, "vorbereitet");
        EXPECT_EQ(entry.display_name, "tool.exe");
    }
    EXPECT_EQ(entries[1].first_detection, "Verdächtig");
}

}  // namespace

}  // namespace mcd::core
