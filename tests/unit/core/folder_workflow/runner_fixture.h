#pragma once

// The folder runner tests' fixture: a fake service, a virtual clock, a store and a cache in a temporary
// data folder.

#include "core/folder_workflow/runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <tuple>

#include "core/folder_workflow/discovery.h"
#include "core/service/errors.h"
#include "core/service/vt_client.h"
#include "core/service/vt_report_cache.h"
#include "core/single_file/hashing.h"
#include "core/support/json_file.h"
#include "core/support/time_text.h"
#include "support/test_support.h"
#include "unit/core/folder_workflow/fake_virustotal.h"

namespace mcd::core::folder_runner_testing {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using testing::FakeVirusTotal;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

struct Progress {
    std::string stage;
    std::string message;
    int percent;
};

// A clock whose sleeps also run a hook (to set the cancel event in the middle of a pause).
class HookClock final : public support::Clock {
  public:
    explicit HookClock(support::VirtualClock& inner) : inner_(inner) {}
    std::chrono::system_clock::time_point now() const override { return inner_.now(); }
    double monotonic() const override { return inner_.monotonic(); }
    void sleep_for(double seconds) override {
        inner_.sleep_for(seconds);
        if (on_sleep) {
            on_sleep();
        }
    }
    std::function<void()> on_sleep;

  private:
    support::VirtualClock& inner_;
};

class FolderRunnerTest : public ::testing::Test {
  protected:
    FolderRunnerTest()
        : clock(*support::parse_iso("2026-06-15T12:00:00+00:00")),
          hook_clock(clock),
          service(std::make_shared<FakeVirusTotal>()),
          store_ptr(std::make_shared<FolderRunStore>(dir / "runs", 30, &clock)),
          cache_ptr(std::make_shared<VirusTotalReportCache>(dir / "vt-report-cache.json", &clock)) {
        make_client();
        fs::create_directories(root());
    }

    // `per_day` requests a UTC day; nothing: the program's usual 500 with a reserve of 20.
    void make_client(std::optional<int> per_day = std::nullopt) {
        VirusTotalClientOptions options;
        options.session = service;
        options.min_interval_seconds = 0;
        options.clock = &clock;
        options.quota_state_path = dir / "vt-api-quota.json";
        options.api_base = FakeVirusTotal::BASE;
        options.progress = [this](const std::string& message) { client_messages.push_back(message); };
        if (per_day) {
            options.daily_quota = *per_day;
            options.daily_reserve = 0;
        }
        client = std::make_unique<VirusTotalClient>(std::string(64, 'a'), options);
    }

    // Runs the folder until a run completes, resuming it `days_between` days after each stop at the daily
    // limit. The number of runs it took, or nothing after `max_runs`.
    std::optional<int> runs_until_complete(double days_between, int max_runs) {
        for (int n = 1; n <= max_runs; ++n) {
            try {
                run();
                return n;
            } catch (const VirusTotalQuotaExceeded& error) {
                EXPECT_GE(error.retry_after_seconds, 3600);
            }
            clock.advance(days_between * 86400.0);
        }
        return std::nullopt;
    }

    fs::path root() const { return dir / "Projekt"; }

    FolderRunner runner() {
        FolderRunnerOptions options;
        options.store = store_ptr;
        options.report_cache = cache_ptr;
        options.clock = &hook_clock;
        options.random = [] { return 0.5; };
        options.progress = [this](const std::string& stage, const std::string& message, int percent) {
            progress.push_back({stage, message, percent});
            if (on_progress) {
                on_progress(stage, message);
            }
        };
        options.on_record = [this](FolderFileResult record) { handed.push_back(std::move(record)); };
        return FolderRunner(*client, options);
    }

    FolderRunResult run(bool allow_upload = false, std::stop_token cancel = {}, bool resume = true) {
        progress.clear();
        handed.clear();
        return runner().run(root(), allow_upload, cancel, 1800, resume);
    }

    std::string write(const std::string& relative, const std::string& content) {
        testing::write_file(root() / relative, content);
        return sha256_file(root() / relative);
    }

    std::vector<std::string> messages(const std::string& stage) const {
        std::vector<std::string> out;
        for (const auto& p : progress) {
            if (p.stage == stage) {
                out.push_back(p.message);
            }
        }
        return out;
    }

    Json state() const { return *read_folder_state(store.state_path(root())); }

    testing::TempDir dir;
    support::VirtualClock clock;
    HookClock hook_clock;
    std::shared_ptr<FakeVirusTotal> service;
    std::shared_ptr<FolderRunStore> store_ptr;
    std::shared_ptr<VirusTotalReportCache> cache_ptr;
    FolderRunStore& store = *store_ptr;
    VirusTotalReportCache& cache = *cache_ptr;
    std::unique_ptr<VirusTotalClient> client;
    std::vector<std::string> client_messages;
    std::vector<Progress> progress;
    std::function<void(const std::string&, const std::string&)> on_progress;
    std::vector<FolderFileResult> handed;
};

}  // namespace mcd::core::folder_runner_testing
