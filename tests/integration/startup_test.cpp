#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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
    fs::create_directories(lock_path().parent_path());
    write_file(dir / "victim.txt", "nicht überschreiben");
    fs::create_symlink(dir / "victim.txt", lock_path());
    const auto result = start({"--version"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, HasSubstr("Die App kann nicht starten: Sperrdatei kann nicht geöffnet werden"));
    EXPECT_EQ(read_file(dir / "victim.txt"), "nicht überschreiben");
}

}  // namespace
}  // namespace mcd::testing
