#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <future>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/setup/config.h"
#include "support/test_support.h"

namespace mcd::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

class StartupTest : public ::testing::Test {
  protected:
    ProcessResult start(const std::vector<std::string>& args, const fs::path& cwd = {}) {
        ProcessOptions options;
        options.working_dir = cwd;
        options.env = {{"LOCALAPPDATA", (dir / "local").string()},
                       {"MCD_DATA_DIR", (dir / "data").string()},
                       {"QT_QPA_PLATFORM", "offscreen"},
                       {"VT_API_KEY", std::nullopt}};
        return run_process(MCD_PROGRAM_PATH, args, options);
    }
    fs::path lock_path() const {
        return dir / "local" / "TidewrightSoftware" / "MerliconDesk" / "app.instance";
    }
    std::string app_log() const { return read_file(dir / "data" / "logs" / "app.log"); }

    TempDir dir;
};

TEST_F(StartupTest, SecondStartWhileLockIsHeldIsRefusedAndLaterStartSucceeds) {
    fs::create_directories(lock_path().parent_path());
    const int fd = ::open(lock_path().c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

    const auto blocked = start({"--version"});
    EXPECT_EQ(blocked.status, 1);
    EXPECT_EQ(blocked.err, "Die App läuft bereits.\n");
    EXPECT_EQ(blocked.out, "");
    EXPECT_THAT(app_log(),
                HasSubstr(" | WARNING | Merlicon-Desk | Start blockiert: bereits eine Instanz aktiv\n"));

    ::close(fd);
    const auto started = start({"--version"});
    EXPECT_EQ(started.status, 0) << started.err;
    EXPECT_EQ(started.out, "Merlicon-Desk " + std::string(mcd::core::APP_VERSION) + "\n");
    // The stale lock file is reused and holds the new process id.
    EXPECT_THAT(read_file(lock_path()), MatchesRegex("[0-9]+\n"));
    EXPECT_THAT(app_log(),
                MatchesRegex("(.|\n)*[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2},[0-9]{3} "
                             "\\| INFO \\| Merlicon-Desk \\| CLI-Modus gestartet\n(.|\n)*"));
}

TEST_F(StartupTest, WorksInTheProgramFolderWhenStartedElsewhere) {
    const auto started = start({"--version"}, dir.path());
    EXPECT_EQ(started.status, 0) << started.err;
    EXPECT_THAT(app_log(), HasSubstr("| INFO | Merlicon-Desk | Programmstart\n"));
    EXPECT_THAT(app_log(),
                HasSubstr("| INFO | Merlicon-Desk | Arbeitsverzeichnis auf Anwendungsbasis gesetzt: " +
                          fs::canonical(MCD_SOURCE_ROOT).string() + "\n"));
}

TEST_F(StartupTest, LockFileThatIsALinkIsRefusedWithAGermanMessage) {
    write_file(dir / "victim.txt", "nicht überschreiben");
    // The user's lock and the data folder's.
    for (const fs::path& lock : {lock_path(), dir / "data" / "app.instance"}) {
        SCOPED_TRACE(lock.string());
        fs::create_directories(lock.parent_path());
        fs::create_symlink(dir / "victim.txt", lock);
        const auto result = start({"--version"});
        EXPECT_EQ(result.status, 1);
        EXPECT_THAT(
            result.err,
            HasSubstr("Die App kann nicht starten: Sperrdatei kann nicht geöffnet werden: " + lock.string()));
        EXPECT_EQ(read_file(dir / "victim.txt"), "nicht überschreiben");
        fs::remove(lock);
    }
}

// A desktop session and a cron job or an ssh shell see different runtime folders, so their per-user locks
// lie apart; the lock in the data folder still keeps the second program off the first one's data.
TEST_F(StartupTest, ASecondProgramOnTheSameDataFolderIsRefusedWhateverItsEnvironment) {
    const auto environment = [&](const std::string& runtime) {
        ProcessOptions options;
        options.env = {{"LOCALAPPDATA", std::nullopt},
                       {"XDG_RUNTIME_DIR", (dir / runtime).string()},
                       {"MCD_DATA_DIR", (dir / "data").string()},
                       {"QT_QPA_PLATFORM", "offscreen"},
                       {"VT_API_KEY", std::nullopt},
                       {"VIRUSTOTAL_API_KEY", std::nullopt},
                       {"VIRUS_TOTAL_API_KEY", std::nullopt}};
        options.timeout_seconds = 60;
        return options;
    };
    fs::create_directories(dir / "sitzung");
    fs::create_directories(dir / "cron");
    auto window = std::async(std::launch::async,
                             [&] { return run_process(MCD_PROGRAM_PATH, {}, environment("sitzung")); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(45);
    while (app_log().find("MainWindow initialisiert") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline &&
           window.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout) {
    }
    ASSERT_THAT(app_log(), HasSubstr("MainWindow initialisiert"));
    EXPECT_TRUE(fs::exists(dir / "sitzung" / "TidewrightSoftware" / "MerliconDesk" / "app.instance"));

    const auto blocked = run_process(MCD_PROGRAM_PATH, {"--version"}, environment("cron"));
    EXPECT_EQ(blocked.status, 1);
    EXPECT_EQ(blocked.err, "Die App läuft bereits.\n");
    EXPECT_EQ(blocked.out, "");
    // Its own per-user lock was free.
    EXPECT_TRUE(fs::exists(dir / "cron" / "TidewrightSoftware" / "MerliconDesk" / "app.instance"));

    // The data folder's lock names the window's process.
    const pid_t pid = static_cast<pid_t>(std::stol(read_file(dir / "data" / "app.instance")));
    ASSERT_GT(pid, 1);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(window.get().status, 0);
    const auto started = run_process(MCD_PROGRAM_PATH, {"--version"}, environment("cron"));
    EXPECT_EQ(started.status, 0) << started.err;
    EXPECT_EQ(read_file(dir / "data" / "logs" / "crash.log"), "");
}

}  // namespace
}  // namespace mcd::testing
