#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "gui/commands/background_reads.h"

namespace mcd::gui {
namespace {

// A read that throws (a store that cannot open its folder) ends in a German message on the window's
// thread; the process goes on, `done` does not run, and the next read works as before.
TEST(BackgroundReads, AFailingReadIsReportedAndTheNextReadStillWorks) {
    std::vector<std::string> reported;
    BackgroundReads reads([&reported](const std::string& message) { reported.push_back(message); });
    bool done = false;
    bool failed = false;
    reads.run(
        [](std::stop_token) -> int {
            throw std::filesystem::filesystem_error("Datenordner nicht lesbar", "/nirgends/folder-runs",
                                                    std::make_error_code(std::errc::permission_denied));
        },
        [&done](int) { done = true; }, [&failed] { failed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reported.empty(); }, 5000));
    EXPECT_TRUE(failed);
    EXPECT_FALSE(done);
    ASSERT_EQ(reported.size(), 1U);
    EXPECT_TRUE(reported[0].starts_with("Gespeicherte Daten konnten nicht gelesen werden: ")) << reported[0];
    EXPECT_NE(reported[0].find("Datenordner nicht lesbar"), std::string::npos) << reported[0];

    int value = 0;
    reads.run([](std::stop_token) { return 7; }, [&value](int read) { value = read; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return value == 7; }, 5000));
    EXPECT_EQ(reported.size(), 1U);
}

}  // namespace
}  // namespace mcd::gui
