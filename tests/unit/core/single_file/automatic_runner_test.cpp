#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <tuple>
#include <vector>

#include "core/service/vt_client.h"
#include "core/single_file/automatic_runner.h"
#include "core/single_file/hashing.h"
#include "core/vendor/case_store.h"
#include "support/test_support.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;
using mcd::testing::EnvGuard;
using mcd::testing::TempDir;
using mcd::testing::write_file;
using ::testing::ElementsAre;

const std::string BASE = "https://vt.test/api/v3";

// The service as a script: each request is answered by the handler and remembered.
class ScriptedHttp : public support::HttpClient {
  public:
    struct Seen {
        std::string method;
        std::string url;
        bool multipart = false;
    };
    std::function<std::pair<int, std::string>(const Seen&)> handler;
    std::vector<Seen> seen;

    support::HttpResponse send(const support::HttpRequest& request) override {
        seen.push_back({request.method, request.url, request.multipart_file.has_value()});
        auto [status, body] = handler(seen.back());
        support::HttpResponse response;
        response.status = status;
        response.body = body;
        response.effective_url = request.url;
        return response;
    }
    void close() override {}
};

std::string report_body(const std::string& sha, bool flagged) {
    Json results = Json::object();
    results["Avast"] = {{"category", "undetected"}, {"engine_name", "Avast"}, {"result", nullptr}};
    results["Microsoft"] = {{"category", flagged ? "malicious" : "undetected"},
                            {"engine_name", "Microsoft"},
                            {"result", flagged ? Json("Trojan:Win32/Wacatac.B!ml") : Json(nullptr)}};
    Json body = {{"data",
                  {{"id", sha},
                   {"attributes",
                    {{"names", {"tool.exe"}},
                     {"last_analysis_date", 1700000000},
                     {"last_analysis_results", results}}}}}};
    return body.dump();
}

std::string analysis_body(const std::string& status) {
    return Json({{"data", {{"id", "an-1"}, {"attributes", {{"status", status}}}}}}).dump();
}

using Call = std::tuple<std::string, std::string, int>;

class AutomaticRunnerTest : public ::testing::Test {
  protected:
    AutomaticRunnerTest() {
        env.set("MCD_DEV_MIN_INTERVAL", "0");
        write_file(file, std::string(1000, 'x'));
        sha = sha256_file(file);
        http = std::make_shared<ScriptedHttp>();
        VirusTotalClientOptions options;
        options.session = http;
        options.min_interval_seconds = 0;
        options.quota_state_path = dir / "vt-api-quota.json";
        options.clock = &clock;
        options.api_base = BASE;
        client = std::make_unique<VirusTotalClient>(std::string(64, 'a'), options);
        store = std::make_shared<CaseStore>(dir / "cases", &clock);
    }

    // A service that knows the file when `known` and finishes analyses at the given poll.
    void serve(bool known, const std::vector<std::string>& poll_states = {"queued", "completed"}) {
        http->handler = [this, known, poll_states, polls = std::size_t{0}, uploaded = false](
                            const ScriptedHttp::Seen& request) mutable -> std::pair<int, std::string> {
            if (request.method == "GET" && request.url == BASE + "/files/" + sha) {
                if (known || uploaded) {
                    return {200, report_body(sha, uploaded)};
                }
                return {404, R"({"error": {"code": "NotFoundError", "message": "File not found"}})"};
            }
            if (request.method == "POST" && request.url == BASE + "/files/" + sha + "/analyse") {
                return {200, analysis_id_body};
            }
            if (request.method == "POST" && request.url == BASE + "/files") {
                uploaded = true;
                return {200, analysis_id_body};
            }
            if (request.method == "GET" && request.url == BASE + "/analyses/an-1") {
                const std::string& state = poll_states[std::min(polls++, poll_states.size() - 1)];
                return {200, analysis_body(state)};
            }
            return {500, "unexpected"};
        };
    }

    AutomaticRunner runner(std::function<void(const Call&)> on_call = {}) {
        return AutomaticRunner(
            *client, store,
            [this, on_call](const std::string& stage, const std::string& message, int percent) {
                calls.emplace_back(stage, message, percent);
                if (on_call) {
                    on_call(calls.back());
                }
            });
    }

    std::vector<std::string> request_lines() const {
        std::vector<std::string> lines;
        for (const auto& request : http->seen) {
            lines.push_back(request.method + " " + request.url.substr(BASE.size()));
        }
        return lines;
    }

    EnvGuard env;
    TempDir dir;
    fs::path file = dir / "tool.exe";
    std::string sha;
    support::VirtualClock clock;
    std::shared_ptr<ScriptedHttp> http;
    std::unique_ptr<VirusTotalClient> client;
    std::shared_ptr<CaseStore> store;
    std::string analysis_id_body = R"({"data": {"type": "analysis", "id": "an-1"}})";
    std::vector<Call> calls;
};

TEST_F(AutomaticRunnerTest, KnownFileIsReanalysedAndTheRefreshedReportRecorded) {
    serve(true);
    const AutomaticRunResult result = runner().run(file);

    EXPECT_EQ(result.status, "completed");
    EXPECT_FALSE(result.uploaded);
    EXPECT_EQ(result.analysis_id, "an-1");
    EXPECT_EQ(result.local_file.path, file);
    EXPECT_EQ(result.local_file.size, 1000u);
    ASSERT_TRUE(result.report.has_value());
    EXPECT_EQ(result.report->engine_count(), 2u);
    EXPECT_EQ(result.message, "Automatiklauf abgeschlossen: 0 von 2 Engines melden einen Fund.");
    EXPECT_THAT(request_lines(),
                ElementsAre("GET /files/" + sha, "POST /files/" + sha + "/analyse", "GET /analyses/an-1",
                            "GET /analyses/an-1", "GET /files/" + sha));
    EXPECT_THAT(calls, ElementsAre(Call{"hash", "SHA-256 wird lokal berechnet.", 5},
                                   Call{"hash", "SHA-256 wird lokal berechnet: 100 %", 20},
                                   Call{"report", "Vorhandener VirusTotal-Bericht wird abgerufen.", 25},
                                   Call{"reanalyze", "Neuanalyse wird angefordert.", 40},
                                   Call{"wait", "Auf das Ende der Analyse wird gewartet.", 55},
                                   Call{"wait", "VirusTotal-Analyse: in der Warteschlange", 70},
                                   Call{"wait", "VirusTotal-Analyse: abgeschlossen", 70},
                                   Call{"refresh", "Aktualisierter Bericht wird abgerufen.", 90},
                                   Call{"completed", result.message, 100}));
    const Json case_file = *store->load(sha);
    ASSERT_EQ(case_file["runs"].size(), 1u);
    EXPECT_EQ(case_file["runs"][0]["status"], "completed");
    EXPECT_EQ(case_file["runs"][0]["analysis_id"], "an-1");
    EXPECT_EQ(case_file["runs"][0]["report"]["engines"].size(), 2u);
}

TEST_F(AutomaticRunnerTest, UnknownFileWithoutPermissionCostsOneRequestAndIsRecorded) {
    serve(false);
    const AutomaticRunResult result = runner().run(file, false);

    EXPECT_EQ(result.status, "needs_upload");
    EXPECT_FALSE(result.report.has_value());
    EXPECT_EQ(result.message,
              "Die Datei ist VirusTotal noch nicht bekannt. Für einen Upload ist eine Bestätigung nötig.");
    EXPECT_THAT(request_lines(), ElementsAre("GET /files/" + sha));
    EXPECT_EQ(calls.back(), (Call{"stopped", result.message, 100}));
    const Json run = (*store->load(sha))["runs"][0];
    EXPECT_EQ(run["status"], "needs_upload");
    EXPECT_TRUE(run["report"].is_null());
    EXPECT_EQ(run["uploaded"], false);
}

TEST_F(AutomaticRunnerTest, UnknownFileWithPermissionIsUploaded) {
    serve(false, {"completed"});
    const AutomaticRunResult result = runner().run(file, true);

    EXPECT_EQ(result.status, "completed");
    EXPECT_TRUE(result.uploaded);
    EXPECT_EQ(result.message, "Automatiklauf abgeschlossen: 1 von 2 Engines melden einen Fund.");
    EXPECT_THAT(request_lines(),
                ElementsAre("GET /files/" + sha, "POST /files", "GET /analyses/an-1", "GET /files/" + sha));
    EXPECT_TRUE(http->seen[1].multipart);
    EXPECT_EQ(std::get<0>(calls[3]), "upload");
    EXPECT_EQ(std::get<2>(calls[3]), 35);
    EXPECT_EQ((*store->load(sha))["runs"][0]["uploaded"], true);
}

TEST_F(AutomaticRunnerTest, ARecentAnswerForTheSameContentIsNotAskedAgain) {
    serve(false, {"completed"});
    const AutomaticRunResult result = runner().run(file, true, {}, 900, RecentLookup{sha, false});
    EXPECT_TRUE(result.uploaded);
    EXPECT_THAT(request_lines(), ElementsAre("POST /files", "GET /analyses/an-1", "GET /files/" + sha));
    EXPECT_EQ(std::get<1>(calls[2]), "VirusTotal-Antwort von eben wird genutzt; keine neue Abfrage.");

    // An answer for other content (the file changed since) is not taken.
    http->seen.clear();
    // (The service knows it since the upload: it is asked, then reanalysed.)
    runner().run(file, false, {}, 900, RecentLookup{std::string(64, '0'), false});
    ASSERT_GE(request_lines().size(), 2u);
    EXPECT_EQ(request_lines()[0], "GET /files/" + sha);
    EXPECT_EQ(request_lines()[1], "POST /files/" + sha + "/analyse");
}

TEST_F(AutomaticRunnerTest, HashProgressIsAFifthOfTheHashPercentage) {
    write_file(file, std::string(2621440, 'x'));  // 2.5 MiB
    sha = sha256_file(file);
    serve(false);
    runner().run(file);
    std::vector<Call> hash_calls;
    for (const auto& call : calls) {
        if (std::get<0>(call) == "hash") {
            hash_calls.push_back(call);
        }
    }
    EXPECT_THAT(hash_calls, ElementsAre(Call{"hash", "SHA-256 wird lokal berechnet.", 5},
                                        Call{"hash", "SHA-256 wird lokal berechnet: 40 %", 8},
                                        Call{"hash", "SHA-256 wird lokal berechnet: 80 %", 16},
                                        Call{"hash", "SHA-256 wird lokal berechnet: 100 %", 20}));
}

// Runs that end with an error leave the case file untouched.
TEST_F(AutomaticRunnerTest, FailuresReachTheCallerAndWriteNoCaseRecord) {
    struct Case {
        std::string name;
        std::vector<std::string> poll_states;
        std::string analysis_body;
        std::string stop_at_stage;  // stop requested when this progress stage is reported
        std::string error;
        std::size_t requests;
    };
    const Case cases[] = {
        {"failed analysis",
         {"queued", "failed"},
         analysis_id_body,
         "",
         "Analyse endete mit Status „fehlgeschlagen“.",
         4},
        {"analysis error",
         {"error"},
         analysis_id_body,
         "",
         "Analyse endete mit Status „mit Fehler beendet“.",
         3},
        {"no analysis id", {"completed"}, R"({"data": {}})", "", "VirusTotal lieferte keine Analyse-ID.", 2},
        {"stop during wait", {"completed"}, analysis_id_body, "wait", "Automatiklauf wurde abgebrochen.", 2},
        // The stop comes before the report request is released: nothing is sent.
        {"stop after report",
         {"completed"},
         analysis_id_body,
         "report",
         "Automatiklauf wurde abgebrochen.",
         0},
        {"stop while hashing", {"completed"}, analysis_id_body, "hash", "Vorgang wurde abgebrochen.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        http->seen.clear();
        analysis_id_body = c.analysis_body;
        serve(true, c.poll_states);
        std::stop_source stop;
        auto automatic = runner([&](const Call& call) {
            if (std::get<0>(call) == c.stop_at_stage) {
                stop.request_stop();
            }
        });
        try {
            automatic.run(file, false, stop.get_token());
            ADD_FAILURE() << "no error";
        } catch (const VirusTotalError& error) {
            EXPECT_EQ(std::string(error.what()), c.error);
        }
        EXPECT_EQ(http->seen.size(), c.requests);
        EXPECT_FALSE(fs::exists(store->case_path(sha)));
    }
}

TEST_F(AutomaticRunnerTest, ServiceErrorsOfTheFirstFetchEndTheRun) {
    http->handler = [](const ScriptedHttp::Seen&) -> std::pair<int, std::string> {
        return {500, "<html>down"};
    };
    try {
        runner().run(file, true);
        FAIL() << "no error";
    } catch (const VirusTotalError& error) {
        EXPECT_EQ(error.status_code, 500);
    }
    EXPECT_EQ(http->seen.size(), 1u);
    EXPECT_FALSE(fs::exists(store->case_path(sha)));
}

TEST_F(AutomaticRunnerTest, MissingFileRaisesTheFileErrorBeforeAnyRequest) {
    serve(true);
    EXPECT_THROW(runner().run(dir / "gone.exe"), fs::filesystem_error);
    EXPECT_TRUE(http->seen.empty());
}

}  // namespace
}  // namespace mcd::core
