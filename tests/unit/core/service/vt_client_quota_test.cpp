// The key's overall quotas: the request, its count, the key kept out of every text, and the local counter
// raised to the service's figure.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/budget/service_quota.h"
#include "core/service/vt_client.h"
#include "core/support/logging.h"
#include "unit/core/service/vt_client_test_support.h"
#include "unit/core/support/https_test_server.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;
using support::Json;
using ::testing::HasSubstr;
using ::testing::Not;

// Holds the program log in a folder for one test.
class LogInto {
  public:
    // Logging is set up for the whole program, so this object's lifetime bounds it: the destructor
    // ends it even when an exception or a fatal assertion leaves the scope early.
    explicit LogInto(const fs::path& folder) { support::configure_logging(folder); }
    ~LogInto() { support::shutdown_logging(); }
    LogInto(const LogInto&) = delete;
    LogInto& operator=(const LogInto&) = delete;
};

// Joins the path and the content of each regular file below the folder, so a key in a file name is
// found too. The iteration order is unspecified, so the result suits substring searches only.
std::string all_text_below(const fs::path& folder) {
    std::string text;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            text += entry.path().string() + "\n" + mcd::testing::read_file(entry.path()) + "\n";
        }
    }
    return text;
}

TEST_F(VtClientTest, OverallQuotasAreAskedWithTheKeyAsIdAndCountedLikeEveryRequest) {
    // read_service_quota() must get the same numbers from both layouts; only the scope differs, as
    // the flat one names none.
    for (const std::string shape : {"nested", "flat"}) {
        SCOPED_TRACE(shape);
        start_standin(standin_options().with_arg("--quota-shape").with_arg(shape));
        write_quota(R"({"date_utc": "2025-03-07", "requests": 7})");
        auto client = make_client();
        const ServiceQuota quota = read_service_quota(client->get_overall_quotas());
        EXPECT_EQ(quota.scope, shape == "nested" ? "user" : "");
        EXPECT_EQ(quota.daily.used, 1);  // the stand-in has answered this one request for the key
        EXPECT_EQ(quota.daily.allowed, 500);
        ASSERT_TRUE(quota.monthly);
        EXPECT_EQ(quota.monthly->allowed, 15500);
        EXPECT_EQ(client->requests_today(), 8);
        EXPECT_EQ(client->requests_counted(), 1);
        const auto log = requests();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0]["path"], "/api/v3/users/{key}/overall_quotas");
        EXPECT_EQ(log[0]["key_ok"], true);
        EXPECT_EQ(log[0]["status"], 200);
    }
}

TEST_F(VtClientTest, TheLocalCounterIsRaisedToTheServicesCountButNeverLowered) {
    start_standin();
    write_quota(R"({"date_utc": "2025-03-07", "requests": 9})");
    auto client = make_client();
    EXPECT_EQ(client->last_known_today(), 9);  // read when the client is made
    // The file changes behind the client here, and requests_today() reads it anew, so it follows
    // down to 0 and up to 40.
    write_quota(R"({"date_utc": "2025-03-07", "requests": 0})");
    EXPECT_EQ(client->requests_today(), 0);
    write_quota(R"({"date_utc": "2025-03-07", "requests": 40, "note": "kept"})");
    EXPECT_EQ(client->requests_today(), 40);
    // 12 is below 40, so the file is not written at all: the text put there has no line end, and
    // one written by the client would have it.
    EXPECT_EQ(client->raise_requests_today(12), 40);
    EXPECT_EQ(quota_text(), R"({"date_utc": "2025-03-07", "requests": 40, "note": "kept"})");
    EXPECT_EQ(client->raise_requests_today(83), 83);
    EXPECT_EQ(quota_text(), "{\"date_utc\": \"2025-03-07\", \"requests\": 83, \"note\": \"kept\"}\n");
    EXPECT_FALSE(leftover_temp_file());
    // The raised count stops the program as its own would.
    EXPECT_EQ(client->raise_requests_today(480), 480);
    // 480 is the quota of 500 less the reserve of 20. The call is refused before anything is sent,
    // so the request log stays empty.
    EXPECT_THROW(client->get_overall_quotas(), VirusTotalQuotaExceeded);
    EXPECT_TRUE(requests().empty());

    // The count as last seen, for displays that must not read the file.
    EXPECT_EQ(client->last_known_today(), 480);

    // A file of yesterday counts nothing today; raising starts the day afresh.
    write_quota(R"({"date_utc": "2025-03-06", "requests": 300})");
    EXPECT_EQ(client->requests_today(), 0);
    EXPECT_EQ(VirusTotalClient::read_requests_today(quota_path(), clock_.now()), 0);
    EXPECT_EQ(client->raise_requests_today(5), 5);
    EXPECT_EQ(quota_text(), "{\"date_utc\": \"2025-03-07\", \"requests\": 5}\n");
    EXPECT_EQ(client->raise_requests_today(-3), 5);
    EXPECT_EQ(client->last_known_today(), 5);
    clock_.advance(86400);  // the next UTC day: nothing known for it yet
    // The remembered 5 is tied to its date, so it lapses with the day although the file still
    // holds it.
    EXPECT_EQ(client->last_known_today(), 0);
}

TEST_F(VtClientTest, TheKeyInTheQuotaAddressReachesNoLogLineErrorTextOrFile) {
    const std::string key = "5ec2e7c0ffee5ec2e7c0ffee0123456789abcdef5ec2e7c0ffee5ec2e7c0ffee";
    start_standin(standin_options().with_api_key(key));
    fs::create_directories(data_dir());
    std::vector<std::string> texts;
    {
        // The block's end closes the log before its files are searched below.
        LogInto logging(data_dir() / "logs");
        auto client = make_client();
        // Collects the error text of a failing call; one that succeeds adds nothing, which the
        // count of texts further down relies on.
        auto note = [&](auto&& call) {
            try {
                call();
            } catch (const std::exception& error) {
                texts.emplace_back(error.what());
            }
        };
        note([&] { client->get_overall_quotas(); });
        // Each rule set makes the next call fail in another way. The last one closes two
        // connections, because the transport may send a request again when a kept connection is
        // closed; with one closure the second try would be answered and no error would arise.
        for (const Json& rules :
             {// A server that echoes the address or the key must not get it into a text.
              Json::array(
                  {Json{{"path", "/overall_quotas"},
                        {"status", 404},
                        {"body", {{"error", {{"code", "NotFoundError"}, {"message", "No user " + key}}}}},
                        {"times", 1}}}),
              Json::array({Json{{"path", "/overall_quotas"},
                                {"status", 401},
                                {"body", {{"error", {{"message", "Wrong API key " + key}}}}},
                                {"times", 1}}}),
              Json::array({Json{{"path", "/overall_quotas"}, {"status", 429}, {"times", 1}}}),
              Json::array(
                  {Json{{"path", "/overall_quotas"}, {"status", 500}, {"body", "<html>"}, {"times", 1}}}),
              Json::array({Json{
                  {"path", "/overall_quotas"}, {"status", 200}, {"body", "{\"data\": "}, {"times", 1}}}),
              Json::array({Json{{"path", "/overall_quotas"}, {"close", true}, {"times", 2}}})}) {
            set_faults(rules);
            note([&] { read_service_quota(client->get_overall_quotas()); });
        }
        // Refused connections and failed TLS handshakes take their texts from the transport, which
        // handles the whole address with the key in it.
        auto refused = options();
        refused.api_base = "https://127.0.0.1:" + std::to_string(mcd::testing::closed_port()) + "/api/v3";
        note([&] { make_client(refused)->get_overall_quotas(); });
        auto untrusting = options();
        untrusting.session = support::make_http_client();
        note([&] { make_client(untrusting)->get_overall_quotas(); });
    }
    // Nine calls, eight texts: the first call, without a fault, succeeds. The six rule sets and
    // the two connection failures give one each.
    ASSERT_EQ(texts.size(), 8u);
    for (const std::string& text : texts) {
        EXPECT_THAT(text, Not(HasSubstr(key)));
    }
    // The server's wording must still come through; without this check, dropping the whole message
    // would pass too.
    EXPECT_THAT(texts[0], HasSubstr("No user"));
    const std::string written = all_text_below(data_dir());
    EXPECT_THAT(written, Not(HasSubstr(key)));
    EXPECT_THAT(written, HasSubstr("GET /users/<API-Schlüssel>/overall_quotas: HTTP 404"));
    EXPECT_THAT(mcd::testing::read_file(standin().state_dir() / "requests.jsonl"), Not(HasSubstr(key)));
    for (const auto& line : requests()) {
        EXPECT_EQ(line["path"], "/api/v3/users/{key}/overall_quotas");
    }
}

}  // namespace
}  // namespace mcd::core
