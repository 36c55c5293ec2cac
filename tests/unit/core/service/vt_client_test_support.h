#pragma once

// Shared fixture of the VirusTotal client tests: the stand-in service over HTTPS on 127.0.0.1, a virtual
// clock, a data folder of its own and the client's messages.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/service/vt_client.h"
#include "core/support/json_file.h"
#include "standin_process.h"
#include "support/test_support.h"

namespace mcd::core {

inline constexpr const char* FLAGGED_SHA = "6c18dcce4f8c437979598748a7694c2c5a18580a0338136ff15e2de55e10b077";
inline constexpr const char* CLEAN_SHA = "1ffb08b690b09eced0c12631081e31fa999ac94a3130c6b6f3da3689d0a2c2a2";

inline std::chrono::system_clock::time_point utc(int year, unsigned month, unsigned day, int hour, int minute,
                                                 int second) {
    using namespace std::chrono;
    return sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}} +
           hours{hour} + minutes{minute} + seconds{second};
}

inline std::filesystem::path test_data(const std::string& name) {
    return std::filesystem::path(MCD_TEST_DATA_DIR) / name;
}

// Hands requests to a real session and remembers them with the virtual time they were released at.
// Multipart uploads are answered here without sending unless `forward_uploads` is set, so that sizes of
// hundreds of MiB can be tested without moving them.
class RecordingSession final : public support::HttpClient {
  public:
    RecordingSession(std::shared_ptr<support::HttpClient> real, const support::Clock& clock)
        : real_(std::move(real)), clock_(clock) {}

    support::HttpResponse send(const support::HttpRequest& request) override {
        {
            // The client sends from several threads at once once their slots are released.
            std::lock_guard lock(sent_mutex_);
            sent.push_back(request);
            sent_at.push_back(clock_.monotonic());
        }
        if (request.multipart_file && !forward_uploads) {
            support::HttpResponse answer;
            answer.status = 200;
            answer.body = R"({"data": {"type": "analysis", "id": "aufgezeichnet"}})";
            return answer;
        }
        return real_->send(request);
    }
    void close() override { real_->close(); }

    std::vector<support::HttpRequest> sent;
    std::vector<double> sent_at;
    bool forward_uploads = false;

  private:
    std::shared_ptr<support::HttpClient> real_;
    const support::Clock& clock_;
    std::mutex sent_mutex_;
};

class VtClientTest : public ::testing::Test {
  protected:
    VtClientTest() {
        // The development overrides of the machine running the tests must not leak in.
        for (const char* name :
             {"MCD_DEV_MIN_INTERVAL", "MCD_VT_API_BASE", "MCD_CA_BUNDLE", "MCD_DATA_DIR"}) {
            env_.set(name, std::nullopt);
        }
    }

    mcd::testing::StandinOptions standin_options() const {
        return mcd::testing::StandinOptions()
            .with_fixture(test_data("standin/fixture.json"))
            .with_faults(faults_path())
            .with_polls_to_complete(1);
    }

    mcd::testing::StandinProcess& start_standin() { return start_standin(standin_options()); }
    mcd::testing::StandinProcess& start_standin(const mcd::testing::StandinOptions& options) {
        standin_.reset();
        standin_.emplace(MCD_VT_STANDIN_BINARY, dir_ / "standin", options);
        return *standin_;
    }
    mcd::testing::StandinProcess& standin() { return *standin_; }

    std::shared_ptr<support::HttpClient> trusting_session() const {
        support::HttpClientOptions options;
        options.ca_bundle = standin_->ca_path();
        return support::make_http_client(options);
    }

    VirusTotalClientOptions options() {
        VirusTotalClientOptions options;
        options.session = trusting_session();
        options.api_base = standin_->base_url();
        options.quota_state_path = quota_path();
        options.clock = &clock_;
        options.progress = [this](const std::string& message) { messages_.push_back(message); };
        return options;
    }

    std::unique_ptr<VirusTotalClient> make_client() { return make_client(options()); }
    std::unique_ptr<VirusTotalClient> make_client(VirusTotalClientOptions options) {
        return std::make_unique<VirusTotalClient>(standin_->api_key(), std::move(options));
    }

    // Faults apply from the next request on; each write replaces the earlier rules.
    void set_faults(const support::Json& rules) const { support::write_json_file(faults_path(), rules); }

    std::filesystem::path faults_path() const { return dir_ / "faults.json"; }
    std::filesystem::path data_dir() const { return dir_ / "data"; }
    std::filesystem::path quota_path() const { return data_dir() / "vt-api-quota.json"; }
    std::string quota_text() const {
        return std::filesystem::exists(quota_path()) ? mcd::testing::read_file(quota_path()) : std::string();
    }
    void write_quota(const std::string& text) const {
        std::filesystem::create_directories(data_dir());
        mcd::testing::write_file(quota_path(), text);
    }
    bool leftover_temp_file() const { return std::filesystem::exists(data_dir() / "vt-api-quota.json.tmp"); }

    std::vector<nlohmann::json> requests() const { return standin_->requests(); }

    mcd::testing::EnvGuard env_;
    mcd::testing::TempDir dir_;
    support::VirtualClock clock_{utc(2025, 3, 7, 12, 0, 0)};
    std::vector<std::string> messages_;
    std::optional<mcd::testing::StandinProcess> standin_;
};

}  // namespace mcd::core
