#include <gtest/gtest.h>

#include <fstream>
#include <stop_token>

#include "core/service/vt_client.h"
#include "core/support/logging.h"
#include "unit/core/service/vt_client_test_support.h"
#include "unit/core/support/https_test_server.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;
using support::Json;

constexpr std::uintmax_t DIRECT_LIMIT = 33554432;
constexpr std::uintmax_t UPLOAD_LIMIT = 681574400;

// A file of that size without writing its bytes.
fs::path sparse_file(const fs::path& path, std::uintmax_t size) {
    std::ofstream(path, std::ios::binary).close();
    fs::resize_file(path, size);
    return path;
}

fs::path fixture_with(const fs::path& path, const Json& changes) {
    Json fixture = Json::parse(mcd::testing::read_file(test_data("standin/fixture.json")));
    fixture.update(changes, true);
    support::write_json_file(path, fixture);
    return path;
}

TEST_F(VtClientTest, UploadsAFileAndWaitsForItsAnalysis) {
    start_standin(standin_options().with_polls_to_complete(2));
    auto client = make_client();
    const fs::path folder = dir_ / "Ordner mit Ümlaut";
    fs::create_directories(folder);
    const fs::path file = folder / "unknown-flagged.exe";
    fs::copy_file(test_data("standin/samples/unknown-flagged.exe"), file);
    const std::string sha = "d3ad8660613a90cdc69ef543df0fae229cb4b2e42d9bbf0af52b90928857e1ce";

    EXPECT_THROW(client->get_file_report(sha), VirusTotalNotFound);
    const std::string analysis = client->upload_file(file);
    EXPECT_FALSE(analysis.empty());

    std::vector<std::string> waiting;
    const Json body =
        client->wait_for_analysis(analysis, 900, {}, [&](const std::string& m) { waiting.push_back(m); });
    EXPECT_EQ(body["data"]["attributes"]["status"], "completed");
    EXPECT_EQ(waiting, (std::vector<std::string>{"VirusTotal-Analyse: in der Warteschlange",
                                                 "VirusTotal-Analyse: abgeschlossen"}));
    for (const auto& message : messages_) {
        EXPECT_EQ(message.find("VirusTotal-Analyse"), std::string::npos) << message;
    }

    const FileReport report = client->get_file_report(sha);
    ASSERT_EQ(report.detection_count(), 1u);
    EXPECT_EQ(report.detections()[0].engine, "Kaspersky");

    const auto log = requests();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[1]["method"], "POST");
    EXPECT_EQ(log[1]["path"], "/api/v3/files");
    EXPECT_EQ(log[1]["upload_file_name"], "unknown-flagged.exe");
    EXPECT_EQ(log[1]["upload_sha256"], sha);
    EXPECT_EQ(log[2]["path"], "/api/v3/analyses/" + analysis);
    EXPECT_EQ(quota_text(), "{\"date_utc\": \"2025-03-07\", \"requests\": 5}\n");
}

TEST_F(VtClientTest, UploadSizeDecidesTheWayAtTheExactByteCounts) {
    start_standin();
    struct Case {
        std::uintmax_t size;
        bool via_upload_address;
        bool really_send;  // one upload of 32 MiB goes all the way, the larger ones stop at the transport
    };
    const Case cases[] = {
        {DIRECT_LIMIT, false, false}, {DIRECT_LIMIT + 1, true, true}, {UPLOAD_LIMIT, true, false}};
    int counted = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const fs::path file = sparse_file(dir_ / "probe.bin", c.size);
        auto options = this->options();
        auto session = std::make_shared<RecordingSession>(options.session, clock_);
        session->forward_uploads = c.really_send;
        options.session = session;
        auto client = make_client(options);
        const std::string analysis = client->upload_file(file);
        EXPECT_FALSE(analysis.empty());

        ASSERT_EQ(session->sent.size(), c.via_upload_address ? 2u : 1u);
        const auto& post = session->sent.back();
        if (c.via_upload_address) {
            EXPECT_EQ(session->sent[0].method, "GET");
            EXPECT_EQ(session->sent[0].url, standin().base_url() + "/files/upload_url");
            EXPECT_EQ(post.url.rfind(standin().origin() + "/upload/", 0), 0u) << post.url;
        } else {
            EXPECT_EQ(post.url, standin().base_url() + "/files");
        }
        EXPECT_EQ(post.method, "POST");
        ASSERT_TRUE(post.multipart_file.has_value());
        EXPECT_EQ(post.multipart_file->field_name, "file");
        EXPECT_EQ(post.multipart_file->file_name, "probe.bin");
        EXPECT_EQ(post.multipart_file->content_type, "application/octet-stream");
        EXPECT_EQ(post.multipart_file->path, file);
        EXPECT_EQ(post.connect_timeout_seconds, 300);
        EXPECT_EQ(post.read_timeout_seconds, 300);
        EXPECT_EQ(support::find_header(post.headers, "x-apikey"), standin().api_key());
        counted += c.via_upload_address ? 2 : 1;
        EXPECT_EQ(quota_text(),
                  "{\"date_utc\": \"2025-03-07\", \"requests\": " + std::to_string(counted) + "}\n");
    }
    // The one upload that went through reached the stand-in at the address it handed out.
    const auto log = requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0]["path"], "/api/v3/files/upload_url");
    EXPECT_EQ(log[1]["path"].get<std::string>().rfind("/upload/", 0), 0u);
    EXPECT_EQ(log[1]["status"], 200);
    EXPECT_EQ(log[1]["upload_file_name"], "probe.bin");
    EXPECT_EQ(log[2]["path"], "/api/v3/files/upload_url");

    // One byte more is refused before anything is sent or counted.
    const fs::path too_big = sparse_file(dir_ / "zu-gross.bin", UPLOAD_LIMIT + 1);
    auto options = this->options();
    auto session = std::make_shared<RecordingSession>(options.session, clock_);
    options.session = session;
    try {
        make_client(options)->upload_file(too_big);
        ADD_FAILURE() << "no error";
    } catch (const VirusTotalError& error) {
        EXPECT_STREQ(error.what(), "VirusTotal akzeptiert diese Dateigröße nicht.");
        EXPECT_EQ(error.status_code, std::nullopt);
    }
    EXPECT_TRUE(session->sent.empty());
    EXPECT_EQ(quota_text(),
              "{\"date_utc\": \"2025-03-07\", \"requests\": " + std::to_string(counted) + "}\n");
    // A missing file is a file-system error.
    EXPECT_THROW(make_client()->upload_file(dir_ / "fehlt.exe"), fs::filesystem_error);
}

TEST_F(VtClientTest, RefusesAnUploadAddressThatIsNotHttps) {
    start_standin(standin_options().with_fixture(
        fixture_with(dir_ / "http-upload.json", {{"upload_url_scheme", "http"}})));
    auto options = this->options();
    auto session = std::make_shared<RecordingSession>(options.session, clock_);
    options.session = session;
    try {
        make_client(options)->upload_file(sparse_file(dir_ / "gross.bin", DIRECT_LIMIT + 1));
        ADD_FAILURE() << "no error";
    } catch (const VirusTotalError& error) {
        EXPECT_STREQ(error.what(), "VirusTotal lieferte keine sichere Upload-URL.");
    }
    ASSERT_EQ(session->sent.size(), 1u);
    EXPECT_EQ(session->sent[0].url, standin().base_url() + "/files/upload_url");
    EXPECT_EQ(requests().size(), 1u);
    EXPECT_EQ(quota_text(), "{\"date_utc\": \"2025-03-07\", \"requests\": 1}\n");
}

TEST_F(VtClientTest, WaitingEndsOnCancellationFailureOrTimeout) {
    const std::string failed(64, 'a');
    const std::string broken(64, 'b');
    const std::string endless(64, 'c');
    start_standin(standin_options().with_fixture(
        fixture_with(dir_ / "outcomes.json",
                     {{"files",
                       {{failed, {{"names", {"f.exe"}}, {"analysis_outcome", "failed"}}},
                        {broken, {{"names", {"b.exe"}}, {"analysis_outcome", "error"}}},
                        {endless, {{"names", {"e.exe"}}, {"analysis_outcome", "in-progress"}}}}}})));
    auto options = this->options();
    options.min_interval_seconds = 20;
    auto client = make_client(options);

    // Cancelled before the first poll: not a single request.
    std::stop_source cancel;
    cancel.request_stop();
    try {
        client->wait_for_analysis("egal", 900, cancel.get_token());
        ADD_FAILURE() << "no error";
    } catch (const VirusTotalError& error) {
        EXPECT_STREQ(error.what(), "Automatiklauf wurde abgebrochen.");
        EXPECT_EQ(error.status_code, std::nullopt);
    }
    EXPECT_TRUE(requests().empty());
    EXPECT_FALSE(fs::exists(quota_path()));

    for (const auto& [sha, status] :
         {std::pair{failed, "fehlgeschlagen"}, std::pair{broken, "mit Fehler beendet"}}) {
        const std::string analysis = client->request_reanalysis(sha);
        messages_.clear();
        try {
            client->wait_for_analysis(analysis);
            ADD_FAILURE() << "no error";
        } catch (const VirusTotalError& error) {
            EXPECT_EQ(std::string(error.what()), std::string("Analyse endete mit Status „") + status + "“.");
        }
        EXPECT_EQ(messages_.back(), std::string("VirusTotal-Analyse: ") + status);
    }

    // An analysis that never ends: polls spaced by the pacing until the limit of 50 s has passed.
    const std::string analysis = client->request_reanalysis(endless);
    const std::size_t before = requests().size();
    try {
        client->wait_for_analysis(analysis, 50);
        ADD_FAILURE() << "no error";
    } catch (const VirusTotalError& error) {
        EXPECT_STREQ(error.what(), "Zeitüberschreitung beim Warten auf die Analyse.");
    }
    EXPECT_EQ(requests().size() - before, 3u);
    EXPECT_EQ(messages_.back(), "VirusTotal-Analyse: in Bearbeitung");

    // A status the answer does not carry is announced as being determined.
    set_faults(Json::array({Json{{"path", "/analyses/"},
                                 {"status", 200},
                                 {"body", {{"data", {{"attributes", Json::object()}}}}},
                                 {"times", 1}}}));
    const std::string done = client->request_reanalysis(FLAGGED_SHA);
    std::vector<std::string> waiting;
    client->wait_for_analysis(done, 900, {}, [&](const std::string& m) { waiting.push_back(m); });
    EXPECT_EQ(waiting, (std::vector<std::string>{"VirusTotal-Analyse: Status wird ermittelt",
                                                 "VirusTotal-Analyse: abgeschlossen"}));
}

// Holds the program log in a folder for one test.
class LogInto {
  public:
    explicit LogInto(const fs::path& folder) { support::configure_logging(folder); }
    ~LogInto() { support::shutdown_logging(); }
    LogInto(const LogInto&) = delete;
    LogInto& operator=(const LogInto&) = delete;
};

std::string all_text_below(const fs::path& folder) {
    std::string text;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            text += entry.path().string() + "\n" + mcd::testing::read_file(entry.path()) + "\n";
        }
    }
    return text;
}

TEST_F(VtClientTest, TheKeyNeverLeavesTheHeader) {
    const std::string key = "5ec2e7c0ffee5ec2e7c0ffee0123456789abcdef5ec2e7c0ffee5ec2e7c0ffee";
    start_standin(standin_options().with_api_key(key));
    fs::create_directories(data_dir());
    std::vector<std::string> texts;
    {
        LogInto logging(data_dir() / "logs");
        auto client = make_client();
        auto note = [&](auto&& call) {
            try {
                call();
            } catch (const std::exception& error) {
                texts.emplace_back(error.what());
            }
        };
        note([&] { client->get_file_report(FLAGGED_SHA); });
        note([&] { client->get_file_report(std::string(64, 'f')); });
        const fs::path sample = dir_ / "marker-upload.exe";
        fs::copy_file(test_data("standin/samples/marker-upload.exe"), sample);
        note([&] { client->wait_for_analysis(client->upload_file(sample)); });
        for (const Json& rules :
             {// A server that echoes the key must not get it into a text.
              Json::array({Json{
                  {"path", "/files/"},
                  {"status", 401},
                  {"body",
                   {{"error", {{"code", "WrongCredentialsError"}, {"message", "Wrong API key " + key}}}}},
                  {"times", 1}}}),
              Json::array({Json{{"path", "/files/"}, {"status", 429}, {"times", 1}}}),
              Json::array({Json{{"path", "/files/"}, {"status", 500}, {"body", "<html>"}, {"times", 1}}}),
              // Twice: curl sends once more on a fresh connection when a reused one closes without answer.
              Json::array({Json{{"path", "/files/"}, {"close", true}, {"times", 2}}})}) {
            set_faults(rules);
            note([&] { client->get_file_report(CLEAN_SHA); });
        }
        set_faults(Json::array({Json{{"path", "/files/"}, {"hang", true}, {"hang_ms", 5000}, {"times", 1}}}));
        note([&] { client->request("GET", std::string("/files/") + CLEAN_SHA, 1); });

        auto refused = options();
        refused.api_base = "https://127.0.0.1:" + std::to_string(mcd::testing::closed_port()) + "/api/v3";
        note([&] { make_client(refused)->get_file_report(CLEAN_SHA); });
        auto untrusting = options();
        untrusting.session = support::make_http_client();
        note([&] { make_client(untrusting)->get_file_report(CLEAN_SHA); });
        write_quota(R"({"date_utc": "2025-03-07", "requests": 480})");
        note([&] { client->get_file_report(CLEAN_SHA); });
    }
    ASSERT_GE(texts.size(), 9u);
    for (const auto& text : texts) {
        EXPECT_EQ(text.find(key), std::string::npos) << text;
    }
    ASSERT_FALSE(messages_.empty());
    for (const auto& message : messages_) {
        EXPECT_EQ(message.find(key), std::string::npos) << message;
    }
    const std::string files = all_text_below(data_dir());
    EXPECT_NE(files.find("VirusTotal-Anfrage GET"), std::string::npos) << "the log holds the failed requests";
    EXPECT_EQ(files.find(key), std::string::npos);
    // The key did travel, in its header.
    EXPECT_EQ(requests().front()["key_ok"], true);
}

}  // namespace
}  // namespace mcd::core
