// The crash path at the window's boundaries, and closing while a job is in a request to the stand-in.

#include <QAction>
#include <QCoreApplication>
#include <QEvent>

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>

#include "core/support/logging.h"
#include "gui/main_window_crash.h"
#include "standin_process.h"
#include "window/window_fixture.h"

namespace mcd::gui::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

// An object whose event handler fails, as a widget's paint or key handler might.
class FailingReceiver : public QObject {
  public:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            throw std::runtime_error("Ereignis schlug fehl");
        }
        return QObject::event(event);
    }
};

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST_F(WindowTest, AFailingSuccessOperationShowsTheCrashBoxOnceAndClosesTheWindow) {
    MainWindow& window = open_window();
    const std::size_t logged_before = count_of(crash_log(), "Erfolgsoperation schlug fehl");
    window.work().start_worker(
        "Test", [] { return 7; }, [](int) { throw std::logic_error("Erfolgsoperation schlug fehl"); });
    // The worker posts its success; the window's 100 ms timer runs it on this thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.closing(); }, 5000));
    EXPECT_FALSE(window.isVisible());
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].kind, "error");
    EXPECT_EQ(dialogs.calls()[0].title, "Merlicon-Desk");
    EXPECT_EQ(dialogs.calls()[0].text,
              "Ein unerwarteter Fehler ist aufgetreten.\nBitte Logs prüfen: .data/logs/crash.log");
    EXPECT_TRUE(window.worker_ended());

    // A second failure while closing is only logged.
    guarded([] { throw std::runtime_error("zweiter Fehler"); }, "einem Test")();
    EXPECT_EQ(dialogs.calls().size(), 1u);

    support::shutdown_logging();  // flushes
    const std::string log = crash_log();
    support::configure_logging(core::logs_dir());
    EXPECT_EQ(count_of(log, "Erfolgsoperation schlug fehl"), logged_before + 1);
    EXPECT_THAT(log, HasSubstr("Unbehandelte Exception in der Ereignispumpe\nstd::logic_error: "
                               "Erfolgsoperation schlug fehl"));
    EXPECT_THAT(log, HasSubstr("Unbehandelte Exception in einem Test\nstd::runtime_error: zweiter Fehler"));
}

TEST_F(WindowTest, AnExceptionInAnEventHandlerStopsAtTheApplicationAndEndsTheWindow) {
    MainWindow& window = open_window();
    FailingReceiver receiver;
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.closing(); }, 5000));
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].text, CRASH_MESSAGE);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(WindowTest, BeendenWhileAJobWaitsForTheServiceStopsTheRequestAndEndsWithinTheBound) {
    const fs::path faults = dir / "faults.json";
    std::ofstream(faults) << R"([{"path": "/files/", "hang": true, "hang_ms": 20000}])";
    mcd::testing::StandinProcess standin(MCD_VT_STANDIN_BINARY, dir / "standin",
                                         mcd::testing::StandinOptions().with_faults(faults));
    mcd::testing::EnvGuard env;
    env.set("VT_API_KEY", standin.api_key());
    env.set("MCD_CA_BUNDLE", standin.ca_path().string());
    core::VirusTotalClientOptions client_options;
    client_options.api_base = standin.base_url();
    client_options.quota_state_path = dir / "quota.json";
    MainWindow& window = open_window(client_options);
    ASSERT_NE(window.client(), nullptr);

    std::atomic<bool> failed_in_request = false;
    core::VirusTotalClient* client = window.client();
    // The job does not pass its stop token, like a core step between its polls: only closing the client
    // ends the transfer in flight.
    window.work().start_worker(
        "Bericht prüfen",
        [client, &failed_in_request] {
            try {
                return client->get_file_report(std::string(64, 'b')).sha256;
            } catch (...) {
                failed_in_request = true;
                throw;
            }
        },
        [](const std::string&) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !standin.requests().empty(); }, 10000));

    const auto start = Clock::now();
    window.findChild<QAction*>("actionQuit")->trigger();
    const auto took = Clock::now() - start;
    EXPECT_TRUE(window.closing());
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.worker_ended());
    EXPECT_LT(took, std::chrono::milliseconds(2500));
    EXPECT_TRUE(failed_in_request);
    // Events the worker posted after the close are never handled: no box, no status change.
    QTest::qWait(250);
    EXPECT_TRUE(dialogs.calls().empty());
}

}  // namespace
}  // namespace mcd::gui::testing
