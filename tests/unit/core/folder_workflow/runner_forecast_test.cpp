// The forecast of a folder run against what the run then sends, over a folder that goes through new,
// cached, unknown (with and without upload), due and sampled answers.

#include <map>
#include <tuple>

#include "core/budget/request_forecast.h"
#include "unit/core/folder_workflow/runner_fixture.h"

namespace mcd::core::folder_runner_testing {
namespace {

// Every file below a folder with its size and modification time.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> listing(const fs::path& folder) {
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::uintmax_t size = entry.is_regular_file() ? entry.file_size() : 0;
        files[entry.path().string()] = {size, entry.last_write_time()};
    }
    return files;
}

class FolderForecastTest : public FolderRunnerTest {
  protected:
    FolderForecastTest() {
        // The pacing of both front ends: an analysis wait of 1800 s takes at most 91 polls.
        pace_like_the_front_ends();
        service->polls_to_complete = 3;
    }

    void pace_like_the_front_ends() {
        VirusTotalClientOptions options;
        options.session = service;
        options.min_interval_seconds = 20;
        options.clock = &clock;
        options.quota_state_path = dir / "vt-api-quota.json";
        options.api_base = FakeVirusTotal::BASE;
        client = std::make_unique<VirusTotalClient>(std::string(64, 'a'), options);
    }

    FolderRunner forecasting_runner(std::optional<RequestForecast>* announced) {
        FolderRunnerOptions options;
        options.store = store_ptr;
        options.report_cache = cache_ptr;
        options.clock = &hook_clock;
        options.random = [] { return 0.5; };
        if (announced != nullptr) {
            options.on_forecast = [announced](const RequestForecast& forecast) { *announced = forecast; };
        }
        return FolderRunner(*client, options);
    }

    struct Outcome {
        RequestForecast forecast;
        long long sent = 0;
    };

    // Plans the run (which must send and write nothing), runs it, and checks that the plan, the forecast
    // the run announced and the requests it sent agree.
    Outcome plan_and_run(bool allow_upload) {
        const auto files_before = listing(dir.path());
        const std::size_t log_before = service->log.size();
        const FolderRunPlan plan = forecasting_runner(nullptr).plan(root(), allow_upload);
        EXPECT_EQ(service->log.size(), log_before) << "the plan sent a request";
        EXPECT_EQ(listing(dir.path()), files_before) << "the plan changed a file";

        std::optional<RequestForecast> announced;
        const long long counted_before = client->requests_counted();
        forecasting_runner(&announced).run(root(), allow_upload, {}, 1800);
        Outcome outcome;
        outcome.sent = client->requests_counted() - counted_before;
        EXPECT_EQ(static_cast<long long>(service->log.size() - log_before), outcome.sent);
        EXPECT_TRUE(announced.has_value());
        if (announced) {
            outcome.forecast = *announced;
            const auto total = announced->total();
            EXPECT_EQ(plan.forecast.total().min, total.min);
            EXPECT_EQ(plan.forecast.total().max, total.max);
            EXPECT_EQ(plan.forecast.files, announced->files);
            EXPECT_EQ(plan.unique_files, announced->files);
            EXPECT_GE(outcome.sent, total.min);
            EXPECT_TRUE(total.max.has_value());
            EXPECT_LE(outcome.sent, total.max.value_or(0));
        }
        return outcome;
    }
};

TEST_F(FolderForecastTest, TheForecastHoldsOverNewCachedUnknownDueAndSampledAnswers) {
    service->add_known(write("a.exe", "build a"));
    service->add_known(write("b.exe", "build b"), 2);
    write("kopie/a-kopie.exe", "build a");  // a duplicate: no request of its own
    write("c.exe", "unknown build c");

    // New files, uploads not allowed: one look-up each, nothing else.
    Outcome outcome = plan_and_run(false);
    EXPECT_EQ(outcome.forecast.lookups, 3);
    EXPECT_TRUE(outcome.forecast.total().exact());
    EXPECT_EQ(outcome.sent, 3);

    // Cached answers younger than 7 days, the unknown file too: nothing.
    clock.advance(86400);
    outcome = plan_and_run(false);
    EXPECT_EQ(outcome.forecast.total().max, 0);
    EXPECT_EQ(outcome.forecast.without_request, 3u);
    EXPECT_EQ(outcome.sent, 0);

    // Uploads allowed: the recent unknown file is uploaded without asking again; a new unknown file is
    // asked first and may be uploaded; a stale backup copy is asked but never uploaded.
    write("d.exe", "fresh DETECT build d");
    write("sich/tool_backup.exe", "old build");
    write("sich/tool_v2.0.exe", "newer build");
    fs::last_write_time(root() / "sich/tool_backup.exe",
                        fs::file_time_type::clock::now() - std::chrono::hours(48));
    outcome = plan_and_run(true);
    EXPECT_EQ(outcome.forecast.lookups, 3);  // d, the backup copy, the newer build
    EXPECT_EQ(outcome.forecast.uploads.min, 1);
    EXPECT_EQ(outcome.forecast.uploads.max, 3);
    EXPECT_EQ(outcome.forecast.analysis_polls.min, 1);
    EXPECT_EQ(outcome.forecast.analysis_polls.max, 3 * 91);
    // c: upload, 3 polls, report; d and the newer build: look-up, upload, 3 polls, report; the copy: look-up.
    EXPECT_EQ(outcome.sent, 5 + 6 + 6 + 1);
    EXPECT_THAT(service->uploaded_hashes, ::testing::SizeIs(3));

    // 31 days later every answer is due (the unknown backup copy is settled only without uploads).
    clock.advance(31 * 86400.0);
    outcome = plan_and_run(false);
    EXPECT_EQ(outcome.forecast.lookups, 6);
    EXPECT_TRUE(outcome.forecast.total().exact());
    EXPECT_EQ(outcome.sent, 6);

    // 10 days later the answers are only old enough for the sample: a fifth of the six records.
    clock.advance(10 * 86400.0);
    outcome = plan_and_run(false);
    EXPECT_EQ(outcome.forecast.lookups, 1);
    EXPECT_EQ(outcome.sent, 1);
}

// A run stopped during an analysis wait leaves an open analysis; the resumed run waits for it and the
// forecast says so.
TEST_F(FolderForecastTest, AResumedRunCountsTheAnalysisItStillAwaits) {
    write("neu.exe", "unknown build");
    std::stop_source stop;
    service->on_request = [&](const FakeVirusTotal::Request& request) {
        if (request.path.rfind("/analyses/", 0) == 0) {
            stop.request_stop();
        }
    };
    EXPECT_THROW(forecasting_runner(nullptr).run(root(), true, stop.get_token(), 1800), VirusTotalError);
    service->on_request = nullptr;

    const Outcome outcome = plan_and_run(true);
    EXPECT_EQ(outcome.forecast.lookups, 0);
    EXPECT_EQ(outcome.forecast.analysis_polls.min, 1);
    EXPECT_EQ(outcome.forecast.reports_after_analysis.min, 1);
    EXPECT_EQ(outcome.sent, 3 + 1);
}

}  // namespace
}  // namespace mcd::core::folder_runner_testing
