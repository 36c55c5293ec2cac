// The real program opens its window offscreen and ends cleanly on SIGTERM or SIGINT: status 0, nothing in
// crash.log, the instance lock released.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <thread>

#include "support/test_support.h"

namespace mcd::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class WindowSignalTest : public ::testing::TestWithParam<int> {
  protected:
    ProcessOptions options() const {
        ProcessOptions result;
        result.env = {{"LOCALAPPDATA", (dir / "local").string()},
                      {"MCD_DATA_DIR", (dir / "data").string()},
                      {"QT_QPA_PLATFORM", "offscreen"},
                      {"MCD_QA_WINDOWED", "1"},
                      {"VT_API_KEY", std::nullopt},
                      {"VIRUSTOTAL_API_KEY", std::nullopt},
                      {"VIRUS_TOTAL_API_KEY", std::nullopt}};
        result.timeout_seconds = 60;
        return result;
    }
    fs::path lock_path() const {
        return dir / "local" / "TidewrightSoftware" / "MerliconDesk" / "app.instance";
    }
    std::string app_log() const { return read_file(dir / "data" / "logs" / "app.log"); }

    // Whether another process holds the instance lock.
    bool lock_held_elsewhere() const {
        const int fd = ::open(lock_path().c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        return held;
    }

    TempDir dir;
};

TEST_P(WindowSignalTest, TheWindowClosesLikeBeendenAndReleasesTheLock) {
    auto running =
        std::async(std::launch::async, [this] { return run_process(MCD_PROGRAM_PATH, {}, options()); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(45);
    while (app_log().find("MainWindow initialisiert") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline &&
           running.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout) {
    }
    ASSERT_THAT(app_log(),
                HasSubstr("| INFO | Merlicon-Desk | MainWindow initialisiert | Version=" MCD_APP_VERSION " | "
                          "Fenster=1424x965\n"));
    EXPECT_TRUE(lock_held_elsewhere());
    // The lock file holds the window's process id.
    const pid_t pid = static_cast<pid_t>(std::stol(read_file(lock_path())));
    ASSERT_GT(pid, 1);
    // The handlers are in place before the window is built: a signal now, even before the event loop
    // runs, closes the window.
    ASSERT_EQ(::kill(pid, GetParam()), 0);

    const ProcessResult result = running.get();
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string log = app_log();
    EXPECT_THAT(
        log,
        HasSubstr("| INFO | Merlicon-Desk | Beendigungssignal empfangen; das Fenster wird geschlossen.\n"));
    EXPECT_THAT(log, HasSubstr("| INFO | Merlicon-Desk | GUI wird beendet.\n"));
    EXPECT_THAT(log, HasSubstr("| INFO | Merlicon-Desk | run_gui beendet\n"));
    EXPECT_THAT(log, HasSubstr("| INFO | Merlicon-Desk | GUI normal beendet\n"));
    EXPECT_EQ(read_file(dir / "data" / "logs" / "crash.log"), "");

    EXPECT_FALSE(lock_held_elsewhere());
    ProcessOptions again = options();
    const ProcessResult second = run_process(MCD_PROGRAM_PATH, {"--version"}, again);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, "Merlicon-Desk " MCD_APP_VERSION "\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowSignalTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return param.param == SIGTERM ? std::string("Sigterm") : std::string("Sigint");
                         });

}  // namespace
}  // namespace mcd::testing
