#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <stop_token>
#include <thread>

#include "core/service/vt_client.h"
#include "core/support/time_text.h"
#include "unit/core/service/vt_client_test_support.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;
using support::Json;
using SteadyClock = std::chrono::steady_clock;

// Long enough that only the stop can have ended the call; the stand-in releases it when it stops.
constexpr int HANG_MS = 20000;
// Generous against a loaded machine, far below the hang: the stop, not the hang, ended the call.
constexpr double MAX_STOP_SECONDS = 5.0;

struct Outcome {
    std::string error;  // empty: returned normally
    std::optional<int> status;
    double seconds_after_stop = -1;
};

// Polls `condition` in real time until it holds; false when it did not within `limit`.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
    const auto deadline = SteadyClock::now() + limit;
    while (!condition()) {
        if (SteadyClock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Runs `call` on a worker thread, asks it to stop (by its token, or by `stop` when given) once
// `under_way` says the call has got where the stop is meant to reach it, and reports how it ended and how
// long after the stop. Waiting for that point instead of a fixed time keeps a slow run (a sanitizer, a
// loaded machine) from stopping the call before it got there.
Outcome stop_while_running(const std::function<void(std::stop_token)>& call,
                           const std::function<bool()>& under_way, const std::function<void()>& stop = {}) {
    std::stop_source source;
    Outcome outcome;
    std::thread worker([&] {
        try {
            call(source.get_token());
        } catch (const VirusTotalError& error) {
            outcome.error = error.what();
            outcome.status = error.status_code;
        }
    });
    EXPECT_TRUE(eventually(under_way)) << "the call did not get under way";
    const auto stopped_at = SteadyClock::now();
    if (stop) {
        stop();
    } else {
        source.request_stop();
    }
    worker.join();
    outcome.seconds_after_stop = std::chrono::duration<double>(SteadyClock::now() - stopped_at).count();
    return outcome;
}

// The virtual clock's time, but its waits hold the caller until the caller is stopped, and it tells
// when a wait has begun: a stop during the pacing wait, without real time passing in between.
class HoldingClock final : public support::Clock {
  public:
    explicit HoldingClock(support::VirtualClock& time) : time_(time) {}
    std::chrono::system_clock::time_point now() const override { return time_.now(); }
    double monotonic() const override { return time_.monotonic(); }
    void sleep_for(double seconds) override { time_.sleep_for(seconds); }
    bool wait_for(double seconds, const std::stop_token& stop) override {
        std::unique_lock lock(mutex_);
        ++waits_;
        changed_.notify_all();
        // A minute of real time without a stop is the test's failure, not a reason to hang.
        changed_.wait_for(lock, stop, std::chrono::seconds(60), [] { return false; });
        if (stop.stop_requested()) {
            return false;
        }
        time_.advance(seconds);
        return true;
    }
    int waits() const {
        std::lock_guard lock(mutex_);
        return waits_;
    }

  private:
    support::VirtualClock& time_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    int waits_ = 0;
};

fs::path file_of_bytes(const fs::path& path, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    const std::string block(1 << 16, 'x');
    for (std::size_t written = 0; written < size; written += block.size()) {
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
    }
    return path;
}

// The quota file after `requests` requests of the virtual clock's day.
std::string counted_today(int requests) {
    return "{\"date_utc\": \"2025-03-07\", \"requests\": " + std::to_string(requests) + "}\n";
}

TEST_F(VtClientTest, AStopEndsARequestInFlightAndTheSentRequestStaysCounted) {
    start_standin();
    const fs::path upload = file_of_bytes(dir_ / "gross.exe", 8u << 20);
    struct Case {
        const char* name;
        Json fault;
        std::function<void(VirusTotalClient&, std::stop_token)> call;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"report query without answer",
         {{"method", "GET"}, {"path", "/files/[0-9a-f]{64}$"}},
         [](VirusTotalClient& client, std::stop_token stop) { client.get_file_report(FLAGGED_SHA, stop); },
         VirusTotalClient::CANCELLED_MESSAGE},
        {"upload the server does not take",
         {{"method", "POST"}, {"path", "/files$"}},
         [&upload](VirusTotalClient& client, std::stop_token stop) { client.upload_file(upload, stop); },
         VirusTotalClient::CANCELLED_MESSAGE},
        {"reanalysis without answer",
         {{"method", "POST"}, {"path", "/analyse$"}},
         [](VirusTotalClient& client, std::stop_token stop) { client.request_reanalysis(CLEAN_SHA, stop); },
         VirusTotalClient::CANCELLED_MESSAGE},
        {"analysis poll without answer",
         {{"method", "GET"}, {"path", "/analyses/"}},
         [](VirusTotalClient& client, std::stop_token stop) { client.wait_for_analysis("egal", 900, stop); },
         "Automatiklauf wurde abgebrochen."},
    };
    int counted = 0;
    auto client = make_client();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Json fault = test.fault;
        fault["hang"] = true;
        fault["hang_ms"] = HANG_MS;
        fault["times"] = 1;
        set_faults(Json::array({fault}));

        // Stopped once the stand-in holds the request, so the stop meets it in flight and the next
        // request cannot be the one that takes the hanging fault.
        const std::size_t seen = requests().size();
        const Outcome outcome = stop_while_running([&](std::stop_token stop) { test.call(*client, stop); },
                                                   [&] { return requests().size() > seen; });
        ++counted;
        std::cout << "[ cancel   ] " << test.name << ": " << outcome.seconds_after_stop
                  << " s after the stop\n";
        EXPECT_EQ(outcome.error, test.message);
        EXPECT_EQ(outcome.status, std::nullopt);
        EXPECT_LT(outcome.seconds_after_stop, MAX_STOP_SECONDS);
        EXPECT_EQ(quota_text(), counted_today(counted));
        EXPECT_FALSE(leftover_temp_file());

        // The client goes on as before: the next request gets its answer.
        EXPECT_EQ(client->get_file_report(CLEAN_SHA).sha256, CLEAN_SHA);
        ++counted;
    }
    EXPECT_EQ(quota_text(), counted_today(counted));
}

TEST_F(VtClientTest, AStopEndsThePacingWaitWithoutSendingOrCounting) {
    start_standin();
    HoldingClock holding(clock_);
    auto options = this->options();
    options.clock = &holding;
    options.min_interval_seconds = 20;
    auto client = make_client(options);
    client->get_file_report(FLAGGED_SHA);
    ASSERT_EQ(quota_text(), counted_today(1));

    messages_.clear();
    const Outcome outcome =
        stop_while_running([&](std::stop_token stop) { client->get_file_report(CLEAN_SHA, stop); },
                           [&] { return holding.waits() == 1; });
    std::cout << "[ cancel   ] pacing wait: " << outcome.seconds_after_stop << " s after the stop\n";
    EXPECT_EQ(outcome.error, VirusTotalClient::CANCELLED_MESSAGE);
    EXPECT_LT(outcome.seconds_after_stop, MAX_STOP_SECONDS);
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.front(), "API-Kontingent wird geschont; nächster Aufruf in 20 Sekunden.");
    EXPECT_EQ(quota_text(), counted_today(1));
    EXPECT_EQ(requests().size(), 1u);

    // A stop that came before the call: nothing waits, nothing is sent or counted.
    std::stop_source early;
    early.request_stop();
    const auto before = SteadyClock::now();
    EXPECT_THROW(client->get_file_report(CLEAN_SHA, early.get_token()), VirusTotalError);
    EXPECT_LT(std::chrono::duration<double>(SteadyClock::now() - before).count(), MAX_STOP_SECONDS);
    EXPECT_EQ(quota_text(), counted_today(1));
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(VtClientTest, CloseFromAnotherThreadEndsTheExchangeAndTheWaitBehindIt) {
    start_standin();
    set_faults(Json::array(
        {Json{{"method", "GET"}, {"path", "/files/"}, {"hang", true}, {"hang_ms", HANG_MS}, {"times", 1}}}));
    HoldingClock holding(clock_);
    auto options = this->options();
    options.clock = &holding;
    options.min_interval_seconds = 20;
    auto client = make_client(options);

    // One thread hangs in its exchange, the second waits 20 s for its slot behind it; close() ends both.
    auto waiting = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        try {
            client->get_file_report(CLEAN_SHA);
        } catch (const VirusTotalError& error) {
            return std::string(error.what());
        }
        return std::string("beantwortet");
    });
    // Closed once the stand-in holds the one request and the other thread waits for its slot.
    const Outcome outcome = stop_while_running([&](std::stop_token) { client->get_file_report(FLAGGED_SHA); },
                                               [&] { return !requests().empty() && holding.waits() == 1; },
                                               [&] { client->close(); });
    const auto deadline = SteadyClock::now() + std::chrono::duration<double>(MAX_STOP_SECONDS);
    ASSERT_EQ(waiting.wait_until(deadline), std::future_status::ready);
    std::cout << "[ cancel   ] close: " << outcome.seconds_after_stop << " s after close()\n";
    EXPECT_EQ(outcome.error, VirusTotalClient::CANCELLED_MESSAGE);
    EXPECT_LT(outcome.seconds_after_stop, MAX_STOP_SECONDS);
    EXPECT_EQ(waiting.get(), VirusTotalClient::CANCELLED_MESSAGE);
    // Only the exchange that was sent is counted.
    EXPECT_EQ(quota_text(), counted_today(1));
}

}  // namespace
}  // namespace mcd::core
