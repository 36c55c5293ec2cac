#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/service/vt_client.h"
#include "core/support/logging.h"
#include "gui/state/work_controller.h"
#include "standin_process.h"
#include "state/fake_host.h"
#include "support/test_support.h"

#ifdef __linux__
#include <pthread.h>
#endif

namespace mcd::gui {
namespace {

using Clock = std::chrono::steady_clock;

std::string current_thread_name() {
#ifdef __linux__
    char name[16] = {};
    ::pthread_getname_np(::pthread_self(), name, sizeof name);
    return name;
#else
    return WORKER_THREAD_NAME;
#endif
}

TEST(WorkerClose, ClosingDuringARequestInFlightEndsTheJobWithinTwoSeconds) {
    mcd::testing::TempDir dir;
    mcd::testing::write_file(dir / "faults.json", R"([{"path": "/files/", "hang": true, "hang_ms": 30000}])");
    mcd::testing::StandinProcess standin(MCD_VT_STANDIN_BINARY, dir / "standin",
                                         mcd::testing::StandinOptions().with_faults(dir / "faults.json"));
    mcd::testing::EnvGuard env;
    env.set("MCD_CA_BUNDLE", standin.ca_path().string());
    core::VirusTotalClientOptions options;
    options.api_base = standin.base_url();
    options.quota_state_path = dir / "quota.json";
    auto client = std::make_shared<core::VirusTotalClient>(standin.api_key(), options);

    AppState state;
    testing::FakeHost host;
    WorkController work(state, host);
    std::atomic<bool> requesting = false;
    std::string worker_name;
    bool success_ran = false;
    // The work does not pass the job's stop token on: only closing the client can end its request.
    work.start_worker(
        "Bericht wird geprüft",
        [client, &requesting, &worker_name] {
            worker_name = current_thread_name();
            requesting = true;
            return client->get_file_report(std::string(64, 'a'));
        },
        [&](core::FileReport) { success_ran = true; });
    while (!requesting) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(
        std::chrono::milliseconds(400));  // the request is now hanging in the stand-in

    const auto before = Clock::now();
    EXPECT_TRUE(work.close(client.get()));
    const auto took = Clock::now() - before;
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_EQ(worker_name, "mcd-worker");
    // The job's error event is never applied once the window closes.
    EXPECT_TRUE(work.tick().skipped);
    EXPECT_EQ(state.run_status, "Bericht wird geprüft");
    EXPECT_FALSE(success_ran);
}

TEST(WorkerClose, AJobThatIgnoresTheStopIsWaitedForOnlyUntilTheTimeout) {
    AppState state;
    testing::FakeHost host;
    WorkController work(state, host);
    std::atomic<bool> release = false;
    work.start_worker(
        "Hängt",
        [&release] {
            while (!release) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        },
        [] {});
    const auto before = Clock::now();
    EXPECT_FALSE(work.close(nullptr, std::chrono::milliseconds(200)));
    const auto took = Clock::now() - before;
    EXPECT_GE(took, std::chrono::milliseconds(190));
    EXPECT_LT(took, std::chrono::seconds(2));
    release = true;  // the destructor joins the thread
}

// The way out when a job does not return in time: the log keeps its last line, the blocked worker does not
// hold the process, and no destructor runs.
TEST(WorkerClose, EndingTheProcessNowFlushesTheLogAndSkipsTheBlockedWorkerAndDestructors) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child must see this test's temporary folder
    mcd::testing::TempDir dir;
    const auto logs = dir / "logs";
    const auto marker = dir / "destructor-ran";
    EXPECT_EXIT(
        {
            support::configure_logging(logs);
            struct Marker {
                std::filesystem::path path;
                ~Marker() { mcd::testing::write_file(path, "x"); }
            } guard{marker};
            BackgroundWork work;
            work.start([](std::stop_token) {
                for (;;) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            });
            support::log_info("Fenster wird ohne Warten beendet.");
            end_process_now(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_NE(mcd::testing::read_file(logs / "app.log").find("Fenster wird ohne Warten beendet."),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace mcd::gui
