// The stand-in's API as the program's client sees it: reports, errors, analyses, uploads, request log.

#include <ctime>
#include <string>
#include <vector>

#include "test_support.h"

namespace mcd::standin_test {
namespace {

using nlohmann::json;

json error_body(const std::string& code, const std::string& message) {
    return json{{"error", {{"code", code}, {"message", message}}}};
}

class StandinApiTest : public StandinTest {};

TEST_F(StandinApiTest, KnownReportsCarryFixtureEnginesAndCountedStats) {
    start_with_fixture();

    const HttpAnswer flagged = client().get(api("/files/") + FLAGGED_SHA);
    ASSERT_EQ(flagged.status, 200) << flagged.body;
    EXPECT_EQ(flagged.header("content-type"), "application/json");
    const json data = json_of(flagged)["data"];
    EXPECT_EQ(data["id"], FLAGGED_SHA);
    EXPECT_EQ(data["type"], "file");
    const json& attributes = data["attributes"];
    EXPECT_EQ(attributes["meaningful_name"], "flagged-tool.exe");
    EXPECT_EQ(attributes["names"], json({"tool-setup.exe", "flagged-tool.exe"}));
    EXPECT_EQ(attributes["sha256"], FLAGGED_SHA);
    EXPECT_EQ(attributes["last_analysis_date"], 1700000000);
    // Three listed engines plus the six defaults that the fixture does not name itself.
    const json& results = attributes["last_analysis_results"];
    EXPECT_EQ(results.size(), 9u);
    EXPECT_EQ(results["Microsoft"], json({{"category", "malicious"},
                                          {"engine_name", "Microsoft"},
                                          {"engine_version", "1.1.23110.2"},
                                          {"engine_update", "20250301"},
                                          {"method", "blacklist"},
                                          {"result", "Trojan:Win32/Wacatac.B!ml"}}));
    EXPECT_EQ(results["ESET-NOD32"]["category"], "suspicious");
    EXPECT_EQ(results["SecureAge"]["category"], "type-unsupported");
    EXPECT_TRUE(results["Avast"]["result"].is_null());
    EXPECT_EQ(results["Avast"]["category"], "undetected");
    const json& stats = attributes["last_analysis_stats"];
    EXPECT_EQ(stats["malicious"], 1);
    EXPECT_EQ(stats["suspicious"], 1);
    EXPECT_EQ(stats["type-unsupported"], 1);
    EXPECT_EQ(stats["undetected"], 6);
    EXPECT_EQ(stats["harmless"], 0);

    // Without "engines" a file gets the default engines, all clean; without a meaningful name none is sent.
    const HttpAnswer clean = client().get(api("/files/") + CLEAN_SHA);
    ASSERT_EQ(clean.status, 200);
    const json clean_attributes = json_of(clean)["data"]["attributes"];
    EXPECT_FALSE(clean_attributes.contains("meaningful_name"));
    EXPECT_EQ(clean_attributes["last_analysis_results"].size(), 8u);
    EXPECT_EQ(clean_attributes["last_analysis_stats"]["undetected"], 8);
    EXPECT_EQ(clean_attributes["last_analysis_stats"]["malicious"], 0);

    // A fixture entry marked "known": false stays unknown until it is uploaded.
    EXPECT_EQ(client().get(api("/files/") + HIDDEN_SHA).status, 404);
}

TEST_F(StandinApiTest, ErrorsAnswerWithServiceErrorBodies) {
    start_with_fixture();
    const std::string unknown(64, 'a');
    CurlSession wrong_key(standin().ca_path(), "not-the-key");
    CurlSession no_key(standin().ca_path(), "");

    struct Case {
        std::string name;
        HttpAnswer answer;
        long status;
        json body;
    };
    const std::vector<Case> cases = {
        {"unknown file", client().get(api("/files/") + unknown), 404,
         error_body("NotFoundError", "File \"" + unknown + "\" not found")},
        {"reanalysis of an unknown file", client().post(api("/files/") + unknown + "/analyse"), 404,
         error_body("NotFoundError", "File \"" + unknown + "\" not found")},
        {"unknown analysis", client().get(api("/analyses/nothing-here")), 404,
         error_body("NotFoundError", "Analysis \"nothing-here\" not found")},
        {"wrong key", wrong_key.get(api("/files/") + FLAGGED_SHA), 401,
         error_body("WrongCredentialsError", "Wrong API key")},
        {"no key", no_key.get(api("/files/") + FLAGGED_SHA), 401,
         error_body("WrongCredentialsError", "Wrong API key")},
        {"upload without a file part", client().post_file(api("/files"), {"document", "a.exe", "x"}), 400,
         error_body("BadRequestError", "Multipart part \"file\" is missing")},
        {"upload without a multipart body", client().post(api("/files")), 400,
         error_body("BadRequestError", "Multipart part \"file\" is missing")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.answer.transport_failed()) << curl_easy_strerror(c.answer.code);
        EXPECT_EQ(c.answer.status, c.status);
        EXPECT_EQ(json_of(c.answer), c.body);
    }
    const HttpAnswer route = client().get(api("/users/me"));
    EXPECT_EQ(route.status, 404);
    EXPECT_EQ(json_of(route)["error"]["code"], "NotFoundError");

    // The log tells which requests carried the right key.
    const std::vector<json> log = standin().requests();
    ASSERT_EQ(log.size(), cases.size() + 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(log[i]["status"], cases[i].status);
        EXPECT_EQ(log[i]["key_ok"], cases[i].status != 401);
    }
}

TEST_F(StandinApiTest, RequestLogHasOneLinePerRequestInOrder) {
    start_with_fixture();
    CurlSession by_name(standin().ca_path(), standin().api_key());
    const std::string localhost_base = "https://localhost:" + std::to_string(standin().port()) + "/api/v3";

    EXPECT_EQ(client().get(api("/files/") + FLAGGED_SHA + "?relationships=none").status, 200);
    // The certificate names localhost as well as 127.0.0.1.
    EXPECT_EQ(by_name.get(localhost_base + "/files/" + CLEAN_SHA).status, 200);
    EXPECT_EQ(client().post(api("/files/") + CLEAN_SHA + "/analyse").status, 200);
    const std::string content = "log line sample";
    EXPECT_EQ(client().post_file(api("/files"), {"file", "sample.exe", content}).status, 200);

    const std::vector<json> log = standin().requests();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], json({{"method", "GET"},
                            {"path", std::string("/api/v3/files/") + FLAGGED_SHA + "?relationships=none"},
                            {"key_ok", true},
                            {"body_size", 0},
                            {"status", 200}}));
    EXPECT_EQ(log[1]["path"], std::string("/api/v3/files/") + CLEAN_SHA);
    EXPECT_EQ(log[2]["method"], "POST");
    EXPECT_EQ(log[2]["path"], std::string("/api/v3/files/") + CLEAN_SHA + "/analyse");
    EXPECT_EQ(log[3]["upload_sha256"], sha256_hex(content));
    EXPECT_EQ(log[3]["upload_file_name"], "sample.exe");
    // The multipart framing counts as body too.
    EXPECT_GT(log[3]["body_size"].get<std::size_t>(), content.size());
    // Never the key itself.
    EXPECT_EQ(read_file(standin().state_dir() / "requests.jsonl").find(standin().api_key()),
              std::string::npos);
}

TEST_F(StandinApiTest, AnalysisMovesToCompletedOverThePolls) {
    struct Case {
        int polls_to_complete;
        std::vector<std::string> statuses;
    };
    const std::vector<Case> cases = {
        {1, {"completed", "completed"}},
        {2, {"queued", "completed", "completed"}},
        {4, {"queued", "in-progress", "in-progress", "completed", "completed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("polls to complete: " + std::to_string(c.polls_to_complete));
        standin_.reset();
        start_with_fixture(mcd::testing::StandinOptions().with_polls_to_complete(c.polls_to_complete));
        const auto started = static_cast<long long>(std::time(nullptr));

        const HttpAnswer reanalysis = client().post(api("/files/") + FLAGGED_SHA + "/analyse");
        ASSERT_EQ(reanalysis.status, 200);
        const json reanalysis_data = json_of(reanalysis)["data"];
        EXPECT_EQ(reanalysis_data["type"], "analysis");
        const std::string id = reanalysis_data["id"];
        ASSERT_FALSE(id.empty());

        for (std::size_t poll = 0; poll < c.statuses.size(); ++poll) {
            SCOPED_TRACE("poll " + std::to_string(poll + 1));
            const HttpAnswer answer = client().get(api("/analyses/") + id);
            ASSERT_EQ(answer.status, 200);
            const json body = json_of(answer);
            EXPECT_EQ(body["data"]["id"], id);
            EXPECT_EQ(body["data"]["type"], "analysis");
            EXPECT_EQ(body["meta"]["file_info"]["sha256"], FLAGGED_SHA);
            const std::string status = body["data"]["attributes"]["status"];
            EXPECT_EQ(status, c.statuses[poll]);
            EXPECT_EQ(body["data"]["attributes"]["stats"]["malicious"], status == "completed" ? 1 : 0);

            // The report's date moves only when the analysis has completed.
            const json report = json_of(client().get(api("/files/") + FLAGGED_SHA));
            const long long date = report["data"]["attributes"]["last_analysis_date"];
            if (status == "completed") {
                EXPECT_GE(date, started);
            } else {
                EXPECT_EQ(date, 1700000000);
            }
        }
    }
}

TEST_F(StandinApiTest, DirectUploadMakesTheFileKnown) {
    start_with_fixture();
    const std::string content = "MZ a file the service has never seen " + std::to_string(std::time(nullptr));
    const std::string sha = sha256_hex(content);
    EXPECT_EQ(client().get(api("/files/") + sha).status, 404);

    const HttpAnswer upload = client().post_file(api("/files"), {"file", "neu.exe", content});
    ASSERT_EQ(upload.status, 200) << upload.body;
    const json data = json_of(upload)["data"];
    EXPECT_EQ(data["type"], "analysis");
    const std::string id = data["id"];
    EXPECT_EQ(standin().requests().back()["upload_sha256"], sha);

    const HttpAnswer report = client().get(api("/files/") + sha);
    ASSERT_EQ(report.status, 200);
    const json attributes = json_of(report)["data"]["attributes"];
    EXPECT_EQ(attributes["meaningful_name"], "neu.exe");
    EXPECT_EQ(attributes["names"], json({"neu.exe"}));
    EXPECT_EQ(attributes["last_analysis_stats"]["undetected"], 8);
    EXPECT_EQ(attributes["last_analysis_stats"]["malicious"], 0);

    const json analysis = json_of(client().get(api("/analyses/") + id));
    EXPECT_EQ(analysis["meta"]["file_info"]["sha256"], sha);
    EXPECT_EQ(analysis["meta"]["file_info"]["size"], content.size());
}

TEST_F(StandinApiTest, UploadAddressWorksOnce) {
    start_with_fixture();
    const HttpAnswer first_address = client().get(api("/files/upload_url"));
    ASSERT_EQ(first_address.status, 200);
    const std::string address = json_of(first_address)["data"];
    EXPECT_EQ(address.rfind(standin().origin() + "/upload/", 0), 0u) << address;
    EXPECT_NE(json_of(client().get(api("/files/upload_url")))["data"], address);

    const std::string content = "MZ large upload stand-in content";
    const HttpAnswer upload = client().post_file(address, {"file", "gross.exe", content});
    ASSERT_EQ(upload.status, 200) << upload.body;
    EXPECT_FALSE(json_of(upload)["data"]["id"].get<std::string>().empty());
    EXPECT_EQ(client().get(api("/files/") + sha256_hex(content)).status, 200);

    const HttpAnswer again = client().post_file(address, {"file", "gross.exe", content});
    EXPECT_EQ(again.status, 404);
    EXPECT_EQ(json_of(again)["error"]["code"], "NotFoundError");
}

TEST_F(StandinApiTest, UploadsFollowTheFixtureRules) {
    start_with_fixture();
    struct Case {
        std::string name;
        std::string file_name;
        std::string content;
        std::string detecting_engine;  // empty: a clean report
    };
    const std::vector<Case> cases = {
        {"listed by SHA-256", "whatever.exe", read_file(data_dir() / "samples/unknown-flagged.exe"),
         "Kaspersky"},
        {"content marker", "plain.exe", read_file(data_dir() / "samples/marker-upload.exe"), "BitDefender"},
        {"file name", "flagged-upload.exe", "MZ any content at all", "Sophos"},
        {"no rule", "plain.exe", "MZ nothing special", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(client().post_file(api("/files"), {"file", c.file_name, c.content}).status, 200);
        const HttpAnswer report = client().get(api("/files/") + sha256_hex(c.content));
        ASSERT_EQ(report.status, 200);
        const json attributes = json_of(report)["data"]["attributes"];
        const json& results = attributes["last_analysis_results"];
        EXPECT_EQ(attributes["last_analysis_stats"]["malicious"], c.detecting_engine.empty() ? 0 : 1);
        if (!c.detecting_engine.empty()) {
            EXPECT_EQ(results[c.detecting_engine]["category"], "malicious");
            EXPECT_FALSE(results[c.detecting_engine]["result"].get<std::string>().empty());
        }
        EXPECT_EQ(attributes["meaningful_name"], c.file_name);
    }
}

TEST_F(StandinApiTest, FixtureCanHandOutPlainHttpUploadAddresses) {
    const auto fixture = temp_.path() / "http-upload.json";
    write_file(fixture, R"({"upload_url_scheme": "http"})");
    start(mcd::testing::StandinOptions().with_fixture(fixture));
    const std::string address = json_of(client().get(api("/files/upload_url")))["data"];
    EXPECT_EQ(address.rfind("http://127.0.0.1:" + std::to_string(standin().port()) + "/upload/", 0), 0u)
        << address;
}

TEST_F(StandinApiTest, EngineFieldsCanBeNullOrDroppedForOddReports) {
    const auto fixture = temp_.path() / "odd.json";
    write_file(fixture, R"({"files": {
        "aaaa": {"engines": {"avira": {"engine_name": null}, "Avast": "harmless"}},
        "bbbb": {"extra_attributes": {"last_analysis_results": null, "size": 42}}}})");
    start(mcd::testing::StandinOptions().with_fixture(fixture));

    const json first = json_of(client().get(api("/files/AAAA")))["data"]["attributes"];
    EXPECT_TRUE(first["last_analysis_results"]["avira"]["engine_name"].is_null());
    EXPECT_EQ(first["last_analysis_results"]["Avast"]["category"], "harmless");
    EXPECT_EQ(first["last_analysis_stats"]["harmless"], 1);
    EXPECT_EQ(first["last_analysis_stats"]["undetected"], 1);
    EXPECT_FALSE(first.contains("last_analysis_date"));

    const json second = json_of(client().get(api("/files/bbbb")))["data"]["attributes"];
    EXPECT_FALSE(second.contains("last_analysis_results"));
    EXPECT_EQ(second["size"], 42);
}

}  // namespace
}  // namespace mcd::standin_test
