// The log files of the packaged build, below a LOCALAPPDATA whose path is outside ASCII.
#include "core/support/logging.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/setup/config.h"
#include "core/support/text.h"
#include "core_test_support.h"
#include "windows_test_support.h"

namespace mcd::support {
namespace {

namespace fs = std::filesystem;
using core::testing::ScopedEnvironment;

std::string content_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(LoggingWindows, LogFilesOpenBelowAProfileOutsideAscii) {
    const platform::testing::ScratchFolder scratch;
    // "Jörg" and a letter outside every Western code page, so no narrow name could reach the folder.
    const fs::path local = scratch.path() / L"J\u00F6rg \u0416" / L"AppData" / L"Local";
    const ScopedEnvironment local_app_data("LOCALAPPDATA", path_to_utf8(local));

    const fs::path logs = core::logs_dir();
    ASSERT_EQ(logs, local / L"TidewrightSoftware" / L"MerliconDesk" / L"logs");
    configure_logging(logs);
    log_info("Programmstart in J\xC3\xB6rgs Profil");
    log_error("Fehler f\xC3\xBCr crash.log");
    shutdown_logging();

    // Lines end as Windows text files do.
    const std::string app = content_of(logs / L"app.log");
    EXPECT_NE(app.find(" | INFO | Merlicon-Desk | Programmstart in J\xC3\xB6rgs Profil\r\n"),
              std::string::npos)
        << app;
    EXPECT_NE(app.find(" | ERROR | Merlicon-Desk | Fehler f\xC3\xBCr crash.log\r\n"), std::string::npos)
        << app;
    EXPECT_EQ(content_of(logs / L"crash.log"), "Fehler f\xC3\xBCr crash.log\r\n");
    // Nothing landed under a mangled narrow name beside the right folder.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::recursive_directory_iterator(scratch.path())) {
        ++entries;
    }
    EXPECT_EQ(entries,
              8);  // Jörg Ж, AppData, Local, TidewrightSoftware, MerliconDesk, logs and the two files
}

}  // namespace
}  // namespace mcd::support
