#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "core/support/time_text.h"
#include "gui/state/activity.h"
#include "gui/state/app_state.h"
#include "gui/state/progress_timing.h"
#include "gui/state/request_plan.h"

namespace mcd::gui {
namespace {

using std::chrono::seconds;

TEST(FormatDuration, CutsToWholeSecondsAndWritesUnitsWithoutBlanks) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "0s"},  {59.9, "59s"},  {61, "1m 1s"},        {3600, "1h 0m 0s"}, {3725, "1h 2m 5s"},
                 {-5, "0s"}, {120, "2m 0s"}, {90061, "25h 1m 1s"}, {0.999, "0s"},      {3599.5, "59m 59s"}};
    for (const auto& c : cases) {
        EXPECT_EQ(format_duration(c.seconds), c.text) << c.seconds;
    }
}

TEST(ProgressTiming, EstimatesLinearlyAndKnowsItsIdleAndCompletedStates) {
    const auto start = std::chrono::system_clock::now();
    const auto now = start + seconds(10);
    AppState state;

    set_progress_timing(state, 25, start, now);
    EXPECT_EQ(state.progress_eta, "30s");
    EXPECT_EQ(state.progress_end_time, support::format_local(now + seconds(30), "%H:%M:%S"));

    for (const int percent : {0, -3}) {
        set_progress_timing(state, percent, start, now);
        EXPECT_EQ(state.progress_eta, "wird ermittelt");
        EXPECT_EQ(state.progress_end_time, "wird ermittelt");
    }
    for (const int percent : {100, 140}) {
        state = AppState{};
        set_progress_timing(state, percent, start, now);
        EXPECT_EQ(state.progress_eta, "0 s");
        EXPECT_EQ(state.progress_end_time, support::format_local(now, "%H:%M:%S"));
    }
    set_progress_timing(state, 50, std::nullopt, now);  // idle: no start time
    EXPECT_EQ(state.progress_eta, "wird ermittelt");
    EXPECT_EQ(state.progress_end_time, "wird ermittelt");

    // 3 % after 7.5 s: 242.5 s remain, cut to whole seconds for the end time.
    set_progress_timing(state, 3, start, start + std::chrono::milliseconds(7500));
    EXPECT_EQ(state.progress_eta, "4m 2s");
    EXPECT_EQ(state.progress_end_time,
              support::format_local(start + std::chrono::milliseconds(7500) + seconds(242), "%H:%M:%S"));
}

TEST(ProgressTiming, APacedRunCountsTheRequestsStillToSendTimesTheInterval) {
    long long counted = 7;  // the client's count: requests of earlier jobs included
    RequestPlan plan([&counted] { return counted; }, 20.0);
    const auto start = std::chrono::system_clock::now();
    const auto now = start + seconds(10);
    AppState state;

    // Before its forecast a paced run does not guess from the percent.
    set_progress_timing(state, 24, start, now, &plan);
    EXPECT_EQ(state.progress_eta, "wird ermittelt");
    EXPECT_FALSE(plan.remaining_requests());

    // 48 look-ups to send at 20 s each: 16 minutes, whatever the percent says.
    plan.set_forecast(48, 48);
    set_progress_timing(state, 24, start, now, &plan);
    EXPECT_EQ(state.progress_eta, "16m 0s");
    EXPECT_EQ(state.progress_end_time, support::format_local(now + seconds(960), "%H:%M:%S"));
    counted += 45;
    set_progress_timing(state, 90, start, now, &plan);
    EXPECT_EQ(state.progress_eta, "1m 0s");
    counted += 10;  // more than forecast: nothing left, not a negative time
    set_progress_timing(state, 95, start, now, &plan);
    EXPECT_EQ(state.progress_eta, "0s");

    // A range: up to its lower bound first, then up to the upper one; beyond an open range unknown.
    RequestPlan range([&counted] { return counted; }, 15.0);
    range.set_forecast(10, 14);
    counted += 4;
    EXPECT_EQ(range.remaining_requests(), 6);
    counted += 8;
    EXPECT_EQ(range.remaining_requests(), 2);
    EXPECT_EQ(range.remaining_seconds(), 30.0);
    RequestPlan open([&counted] { return counted; }, 15.0);
    open.set_forecast(3, std::nullopt);
    EXPECT_EQ(open.remaining_requests(), 3);
    counted += 3;
    EXPECT_FALSE(open.remaining_requests());
    // No plan: the linear estimate stays for jobs that are not paced runs.
    set_progress_timing(state, 25, start, now, nullptr);
    EXPECT_EQ(state.progress_eta, "30s");
}

TEST(ActivityLog, DropsARepeatWithinTheSameSecondOnly) {
    AppState state;
    const auto now = std::chrono::system_clock::time_point(seconds(1'700'000'000));
    EXPECT_TRUE(add_activity(state, "Bericht wird geladen", now));
    EXPECT_FALSE(add_activity(state, "Bericht wird geladen", now + std::chrono::milliseconds(400)));
    EXPECT_TRUE(add_activity(state, "Bericht wird geladen", now + seconds(1)));
    EXPECT_TRUE(add_activity(state, "Fertig", now + seconds(1)));
    ASSERT_EQ(state.activity.size(), 3u);
    EXPECT_EQ(state.activity[0], support::format_local(now, "%H:%M:%S") + "  Bericht wird geladen");
    EXPECT_EQ(state.activity[2], support::format_local(now + seconds(1), "%H:%M:%S") + "  Fertig");
}

TEST(ActivityLog, StaysWithinItsLimitAndKeepsTheNewestLines) {
    AppState state;
    const auto now = std::chrono::system_clock::now();
    const std::size_t total = ACTIVITY_LOG_LIMIT * 3 + 17;
    for (std::size_t i = 0; i < total; ++i) {
        add_activity(state, "Zeile " + std::to_string(i), now);
        ASSERT_LE(state.activity.size(), ACTIVITY_LOG_LIMIT);
    }
    EXPECT_GE(state.activity.size(), ACTIVITY_LOG_LIMIT - ACTIVITY_LOG_TRIM);
    EXPECT_TRUE(state.activity.back().ends_with("  Zeile " + std::to_string(total - 1)));
    const std::size_t first = total - state.activity.size();
    EXPECT_TRUE(state.activity.front().ends_with("  Zeile " + std::to_string(first)));
}

TEST(AppState, DerivedTextsFollowTheFileAndTheReport) {
    AppState state;
    EXPECT_EQ(state.file_name(), "Noch keine Datei ausgewählt");
    EXPECT_EQ(state.report_summary(), "Noch kein VirusTotal-Bericht geladen");
    state.selected_path = std::filesystem::path("/ordner/gewählt.exe");
    EXPECT_EQ(state.file_name(), "gewählt.exe");
    state.local_file = core::LocalFileInfo{};
    state.local_file->path = "/anderswo/lokal.exe";
    EXPECT_EQ(state.file_name(), "lokal.exe");
    core::FileReport report;
    for (const char* category : {"malicious", "undetected", "suspicious"}) {
        core::EngineResult engine;
        engine.engine = category;
        engine.category = category;
        report.engines.push_back(engine);
    }
    state.report = report;
    EXPECT_EQ(state.report_summary(), "2 von 3 Engines melden einen Fund");
}

}  // namespace
}  // namespace mcd::gui
