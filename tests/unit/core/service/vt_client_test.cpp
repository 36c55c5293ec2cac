#include "core/service/vt_client.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "core/service/service_calls.h"
#include "core/support/logging.h"
#include "unit/core/service/vt_client_test_support.h"
#include "unit/core/support/https_test_server.h"

namespace mcd::core {
namespace {

using support::Json;

const char* const FIRST_COUNT =
    "VirusTotal-Anfrage 1/500 heute; automatischer Stopp bei 480, höchstens 3 Anfragen/Minute.";

TEST_F(VtClientTest, FetchesReportsAndReanalysesWithTheKeyOnlyInItsHeader) {
    start_standin();
    auto client = make_client();

    const FileReport report = client->get_file_report(FLAGGED_SHA);
    EXPECT_EQ(report.sha256, FLAGGED_SHA);
    EXPECT_EQ(report.file_name, "flagged-tool.exe");
    EXPECT_EQ(report.detection_count(), 2u);
    EXPECT_EQ(messages_, std::vector<std::string>{FIRST_COUNT});
    EXPECT_EQ(quota_text(), "{\"date_utc\": \"2025-03-07\", \"requests\": 1}\n");

    EXPECT_FALSE(client->request_reanalysis(FLAGGED_SHA).empty());

    // The caller's own "accept" and "x-apikey" give way to the client's.
    support::HttpRequest extra;
    extra.headers = {{"X-ApiKey", "falsch"}, {"Accept", "text/html"}, {"X-Eigen", "1"}};
    EXPECT_EQ(
        VirusTotalClientTestAccess::request(*client, "GET", std::string("/files/") + CLEAN_SHA, 60, extra)
            .status,
        200);

    const auto log = requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0]["method"], "GET");
    EXPECT_EQ(log[0]["path"], std::string("/api/v3/files/") + FLAGGED_SHA);
    EXPECT_EQ(log[1]["method"], "POST");
    EXPECT_EQ(log[1]["path"], std::string("/api/v3/files/") + FLAGGED_SHA + "/analyse");
    EXPECT_EQ(log[1]["body_size"], 0);
    for (const auto& line : log) {
        EXPECT_EQ(line["key_ok"], true) << line.dump();
    }
    EXPECT_EQ(quota_text(), "{\"date_utc\": \"2025-03-07\", \"requests\": 3}\n");
}

TEST_F(VtClientTest, CountsEveryRequestOfTheUtcDayInItsFile) {
    start_standin();
    struct Case {
        const char* before;  // nullptr: no file
        const char* after;
        bool kept = false;  // a file that cannot be read is kept beside the new one
    };
    const Case cases[] = {
        {nullptr, R"({"date_utc": "2025-03-07", "requests": 1})"},
        // Yesterday's count, and whatever else that file carried, are gone.
        {R"({"date_utc": "2025-03-06", "requests": 479, "notiz": "alt"})",
         R"({"date_utc": "2025-03-07", "requests": 1})"},
        // Unknown members of the same day stay, after the two own ones.
        {R"({"notiz": "ä", "date_utc": "2025-03-07", "liste": [1, {"a": null}], "requests": 5})",
         R"({"date_utc": "2025-03-07", "requests": 6, "notiz": "ä", "liste": [1, {"a": null}]})"},
        {"{kaputt", R"({"date_utc": "2025-03-07", "requests": 1})", true},
        {"[1, 2]", R"({"date_utc": "2025-03-07", "requests": 1})", true},
        {"", R"({"date_utc": "2025-03-07", "requests": 1})", true},
        {R"({"date_utc": 20250307, "requests": 7})", R"({"date_utc": "2025-03-07", "requests": 1})"},
        {R"({"date_utc": "2025-03-07"})", R"({"date_utc": "2025-03-07", "requests": 1})"},
        {R"({"date_utc": "2025-03-07", "requests": null})", R"({"date_utc": "2025-03-07", "requests": 1})"},
        // Counts that are not whole numbers: numbers and numeric texts by their whole part, the rest as 0.
        {R"({"date_utc": "2025-03-07", "requests": 7.9})", R"({"date_utc": "2025-03-07", "requests": 8})"},
        {R"({"date_utc": "2025-03-07", "requests": " 7 "})", R"({"date_utc": "2025-03-07", "requests": 8})"},
        {R"({"date_utc": "2025-03-07", "requests": "7.9"})", R"({"date_utc": "2025-03-07", "requests": 8})"},
        {R"({"date_utc": "2025-03-07", "requests": "viele"})",
         R"({"date_utc": "2025-03-07", "requests": 1})"},
        {R"({"date_utc": "2025-03-07", "requests": true})", R"({"date_utc": "2025-03-07", "requests": 1})"},
        {R"({"date_utc": "2025-03-07", "requests": -4})", R"({"date_utc": "2025-03-07", "requests": 1})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before ? c.before : "(keine Datei)");
        std::filesystem::remove(quota_path());
        if (c.before) {
            write_quota(c.before);
        }
        make_client()->get_file_report(CLEAN_SHA);
        EXPECT_EQ(quota_text(), std::string(c.after) + "\n");
        EXPECT_FALSE(leftover_temp_file());
        std::vector<std::string> kept;
        for (const auto& entry : std::filesystem::directory_iterator(data_dir())) {
            if (entry.path().filename().string().rfind("vt-api-quota.json.damaged-", 0) == 0) {
                kept.push_back(mcd::testing::read_file(entry.path()));
                std::filesystem::remove(entry.path());
            }
        }
        EXPECT_EQ(kept, c.kept ? std::vector<std::string>{c.before} : std::vector<std::string>{});
    }
}

TEST_F(VtClientTest, TheCountStartsAnewAtMidnightUtc) {
    start_standin();
    clock_.set_now(utc(2025, 3, 7, 23, 59, 50));
    write_quota(R"({"date_utc": "2025-03-07", "requests": 41})");
    auto client = make_client();
    client->get_file_report(CLEAN_SHA);
    EXPECT_EQ(quota_text(), "{\"date_utc\": \"2025-03-07\", \"requests\": 42}\n");
    // The pacing sleeps 16 s on the virtual clock: the second request belongs to the next day.
    client->get_file_report(CLEAN_SHA);
    EXPECT_EQ(quota_text(), "{\"date_utc\": \"2025-03-08\", \"requests\": 1}\n");
}

TEST_F(VtClientTest, StopsAtTheDailyLimitWithoutContactingTheService) {
    start_standin();
    write_quota(R"({"date_utc": "2025-03-07", "requests": 479})");
    auto client = make_client();
    client->get_file_report(CLEAN_SHA);
    EXPECT_EQ(messages_.back(),
              "VirusTotal-Anfrage 480/500 heute; automatischer Stopp bei 480, höchstens 3 Anfragen/Minute.");
    const std::string full = quota_text();

    struct Case {
        std::chrono::system_clock::time_point now;
        long long retry;
    };
    // Noon (after the 16 s pacing pause) leaves 11:59:44 until midnight; half a minute before midnight
    // still pauses a full minute.
    for (const Case& c : {Case{utc(2025, 3, 7, 12, 0, 0), 43184}, Case{utc(2025, 3, 7, 23, 59, 30), 60}}) {
        clock_.set_now(c.now);
        try {
            client->get_file_report(CLEAN_SHA);
            ADD_FAILURE() << "no error";
        } catch (const VirusTotalQuotaExceeded& error) {
            EXPECT_STREQ(
                error.what(),
                "VirusTotal-Sicherheitsgrenze erreicht: 480/500 lokale Anfragen heute; 20 Anfragen bleiben "
                "als Reserve für Aufrufe außerhalb dieser App frei. Der Lauf bleibt gespeichert und kann "
                "nach 00:00 UTC fortgesetzt werden.");
            EXPECT_EQ(error.status_code, std::nullopt);
            EXPECT_EQ(error.retry_after_seconds, c.retry);
        }
    }
    EXPECT_EQ(requests().size(), 1u);
    EXPECT_EQ(quota_text(), full);
    EXPECT_FALSE(leftover_temp_file());
}

TEST_F(VtClientTest, QuotaAndReserveAreKeptInBounds) {
    start_standin();
    struct Case {
        int quota, reserve, expected_quota, expected_reserve;
    };
    for (const Case& c :
         {Case{500, 20, 500, 20}, Case{10, 50, 10, 9}, Case{0, 0, 1, 0}, Case{100, -5, 100, 0}}) {
        auto options = this->options();
        options.daily_quota = c.quota;
        options.daily_reserve = c.reserve;
        options.min_interval_seconds = -3;
        const auto client = make_client(options);
        EXPECT_EQ(client->daily_quota(), c.expected_quota);
        EXPECT_EQ(client->daily_reserve(), c.expected_reserve);
        EXPECT_EQ(client->daily_request_limit(), c.expected_quota - c.expected_reserve);
        EXPECT_EQ(client->min_interval(), 0.0);
    }
    // A quota of 10 with all but one in reserve allows one request a day.
    auto options = this->options();
    options.daily_quota = 10;
    options.daily_reserve = 50;
    auto client = make_client(options);
    client->get_file_report(CLEAN_SHA);
    EXPECT_EQ(messages_.back(),
              "VirusTotal-Anfrage 1/10 heute; automatischer Stopp bei 1, höchstens 3 Anfragen/Minute.");
    try {
        client->get_file_report(CLEAN_SHA);
        ADD_FAILURE() << "no error";
    } catch (const VirusTotalQuotaExceeded& error) {
        EXPECT_STREQ(
            error.what(),
            "VirusTotal-Sicherheitsgrenze erreicht: 1/10 lokale Anfragen heute; 9 Anfragen bleiben als "
            "Reserve für Aufrufe außerhalb dieser App frei. Der Lauf bleibt gespeichert und kann nach "
            "00:00 UTC fortgesetzt werden.");
    }
}

TEST_F(VtClientTest, PacesRequestsAndSaysHowLongItWaits) {
    start_standin();
    auto options = this->options();
    options.min_interval_seconds = 20;
    auto session = std::make_shared<RecordingSession>(options.session, clock_);
    options.session = session;
    auto client = make_client(options);

    const std::string wait_prefix = "API-Kontingent wird geschont; nächster Aufruf in ";
    // The first request of a client waits for nothing.
    client->get_file_report(CLEAN_SHA);
    EXPECT_EQ(messages_, std::vector<std::string>{FIRST_COUNT});
    EXPECT_EQ(clock_.slept_total(), 0.0);

    struct Step {
        double advance;      // virtual seconds between the previous request and this one
        const char* waited;  // the announced wait, or nullptr
    };
    // Rounded half to even, as "{:.0f}" does: 12.5 gives 12, 13.5 gives 14. A wait under one second is
    // kept but not announced; one second is singular.
    const Step steps[] = {{0, "20 Sekunden"}, {7.5, "12 Sekunden"}, {6.5, "14 Sekunden"}, {19.6, nullptr},
                          {19, "1 Sekunde"},  {18.6, "1 Sekunde"},  {18.4, "2 Sekunden"}, {25, nullptr}};
    int count = 1;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.advance);
        clock_.advance(step.advance);
        messages_.clear();
        client->get_file_report(CLEAN_SHA);
        ++count;
        std::vector<std::string> expected;
        if (step.waited) {
            expected.push_back(wait_prefix + step.waited + ".");
        }
        expected.push_back("VirusTotal-Anfrage " + std::to_string(count) +
                           "/500 heute; automatischer Stopp bei 480, höchstens 3 Anfragen/Minute.");
        EXPECT_EQ(messages_, expected);
    }
    ASSERT_EQ(session->sent_at.size(), 9u);
    for (std::size_t i = 1; i < session->sent_at.size(); ++i) {
        EXPECT_GE(session->sent_at[i] - session->sent_at[i - 1], 20.0 - 1e-9) << i;
    }
}

TEST_F(VtClientTest, ThreadsQueueBehindThePacing) {
    start_standin();
    auto options = this->options();
    options.min_interval_seconds = 20;
    auto session = std::make_shared<RecordingSession>(options.session, clock_);
    options.session = session;
    auto client = make_client(options);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&client] { client->get_file_report(CLEAN_SHA); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_DOUBLE_EQ(clock_.slept_total(), 40.0);
    EXPECT_EQ(quota_text(), "{\"date_utc\": \"2025-03-07\", \"requests\": 3}\n");
    EXPECT_EQ(requests().size(), 3u);
}

enum class Family { plain, not_found, unauthorized, quota };

struct Caught {
    Family family = Family::plain;
    std::string text;
    std::optional<int> status;
    long long retry = -1;
};

template <typename Call>
Caught catch_error(Call&& call) {
    Caught caught;
    try {
        call();
        ADD_FAILURE() << "no error";
    } catch (const VirusTotalQuotaExceeded& error) {
        caught = {Family::quota, error.what(), error.status_code, error.retry_after_seconds};
    } catch (const VirusTotalNotFound& error) {
        caught = {Family::not_found, error.what(), error.status_code};
    } catch (const VirusTotalUnauthorized& error) {
        caught = {Family::unauthorized, error.what(), error.status_code};
    } catch (const VirusTotalError& error) {
        caught = {Family::plain, error.what(), error.status_code};
    }
    return caught;
}

Json fault(int status, const Json& body, const Json& headers = Json::object(),
           const std::string& content_type = "application/json") {
    return Json::array({Json{{"path", "/files/"},
                             {"status", status},
                             {"body", body},
                             {"headers", headers},
                             {"content_type", content_type},
                             {"times", 1}}});
}

TEST_F(VtClientTest, ErrorStatusesBecomeTheErrorFamily) {
    support::configure_logging(data_dir() / "logs");
    start_standin();
    auto client = make_client();
    const std::string unknown(64, '0');
    EXPECT_EQ(catch_error([&] { client->get_file_report(unknown); }).text,
              "File \"" + unknown + "\" not found");

    struct Case {
        Json rules;
        Family family;
        int status;
        const char* text;
    };
    const Json error_body = {{"error", {{"code", "WrongCredentialsError"}, {"message", "Wrong API key"}}}};
    const Case cases[] = {
        {fault(404, {{"error", {{"code", "NotFoundError"}, {"message", "Nicht da"}}}}), Family::not_found,
         404, "Nicht da"},
        {fault(401, error_body), Family::unauthorized, 401, "Wrong API key"},
        // An empty message gives way to the code.
        {fault(403, {{"error", {{"code", "ForbiddenError"}, {"message", ""}}}}), Family::unauthorized, 403,
         "ForbiddenError"},
        {fault(400, {{"error", {{"code", "BadRequestError"}, {"message", "Falsche Anfrage"}}}}),
         Family::plain, 400, "Falsche Anfrage"},
        {fault(500, "<html>down", Json::object(), "text/html"), Family::plain, 500,
         "VirusTotal meldet HTTP 500."},
        {fault(500, {{"error", "kaputt"}}), Family::plain, 500, "VirusTotal meldet HTTP 500."},
        {fault(503, {{"error", {{"code", "TransientError"}, {"message", "Bitte später"}}}}), Family::plain,
         503, "Bitte später"},
        {fault(503, ""), Family::plain, 503, "VirusTotal meldet HTTP 503."},
        // A success whose body cannot be read is an error too, never a crash.
        {fault(200, "<html>Wartung</html>", Json::object(), "text/html"), Family::plain, 200,
         "VirusTotal lieferte eine unlesbare Antwort (HTTP 200)."},
        {fault(200, "{\"data\": {\"id\": \"trunc"), Family::plain, 200,
         "VirusTotal lieferte eine unlesbare Antwort (HTTP 200)."},
        {fault(200, Json::array({1, 2})), Family::plain, 200,
         "VirusTotal lieferte eine unlesbare Antwort (HTTP 200)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rules.dump());
        set_faults(c.rules);
        const Caught caught = catch_error([&] { client->get_file_report(FLAGGED_SHA); });
        EXPECT_EQ(caught.family, c.family);
        EXPECT_EQ(caught.status, c.status);
        EXPECT_EQ(caught.text, c.text);
    }
    EXPECT_EQ(requests().size(), std::size(cases) + 1);
    EXPECT_EQ(quota_text(),
              "{\"date_utc\": \"2025-03-07\", \"requests\": " + std::to_string(std::size(cases) + 1) + "}\n");

    // An unknown file is the service's normal answer, not a warning; a failing service is.
    support::shutdown_logging();
    std::istringstream log(mcd::testing::read_file(data_dir() / "logs" / "app.log"));
    std::map<std::string, std::set<std::string>> levels;  // status → levels it was logged at
    for (std::string line; std::getline(log, line);) {
        for (const char* status : {"404", "401", "500"}) {
            const std::size_t first = line.find(" | ");
            if (first != std::string::npos &&
                line.find(std::string(": HTTP ") + status + " ") != std::string::npos) {
                levels[status].insert(line.substr(first + 3, line.find(" | ", first + 3) - first - 3));
            }
        }
    }
    EXPECT_EQ(levels["404"], (std::set<std::string>{"INFO"}));
    EXPECT_EQ(levels["401"], (std::set<std::string>{"WARNING"}));
    EXPECT_EQ(levels["500"], (std::set<std::string>{"WARNING"}));
}

TEST_F(VtClientTest, TooManyRequestsGiveAPauseToWaitOrAStop) {
    start_standin();
    const Json quota_body = {{"error", {{"code", "QuotaExceededError"}, {"message", "Quota exceeded"}}}};
    const std::string short_tail =
        "Ein kurzzeitiges Limit wird unter Beachtung von Retry-After erneut versucht.";
    const std::string limit_tail =
        "Die lokale Sicherheitsgrenze 480/500 ist erreicht; der Lauf bleibt bis nach 00:00 UTC gespeichert.";
    struct Case {
        const char* retry_after;  // nullptr: no header
        const char* quota_before;
        std::chrono::system_clock::time_point now;
        long long retry;
        std::string text;
    };
    const auto noon = utc(2025, 3, 7, 12, 0, 0);
    const std::string counted_1 = "VirusTotal-Kontingent überschritten (lokaler Zähler: 1/500 heute). ";
    const std::string middle =
        " Das kann das Minuten-, Tages- oder ein außerhalb dieser App verwendetes Kontingent sein. ";
    const Case cases[] = {
        {"30", nullptr, noon, 30, counted_1 + "Quota exceeded" + middle + short_tail},
        {" 12 ", nullptr, noon, 12, counted_1 + "Quota exceeded" + middle + short_tail},
        {nullptr, nullptr, noon, 65, counted_1 + "Quota exceeded" + middle + short_tail},
        {"Wed, 21 Oct 2015 07:28:00 GMT", nullptr, noon, 65,
         counted_1 + "Quota exceeded" + middle + short_tail},
        {"1.5", nullptr, noon, 65, counted_1 + "Quota exceeded" + middle + short_tail},
        {"0", nullptr, noon, 65, counted_1 + "Quota exceeded" + middle + short_tail},
        // A pause of an hour or more stops the run: the text promises no retry.
        {"999999", nullptr, noon, 999999,
         counted_1 + "Quota exceeded" + middle +
             "VirusTotal verlangt eine Pause von 999999 Sekunden; darauf wird nicht gewartet, es wird nicht "
             "automatisch erneut versucht."},
        // At the local limit the pause lasts until midnight UTC, at least an hour.
        {"30", R"({"date_utc": "2025-03-07", "requests": 479})", noon, 43200,
         "VirusTotal-Kontingent überschritten (lokaler Zähler: 480/500 heute). Quota exceeded" + middle +
             limit_tail},
        {"30", R"({"date_utc": "2025-03-07", "requests": 479})", utc(2025, 3, 7, 23, 30, 0), 3600,
         "VirusTotal-Kontingent überschritten (lokaler Zähler: 480/500 heute). Quota exceeded" + middle +
             limit_tail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.retry_after ? c.retry_after : "(kein Retry-After)");
        std::filesystem::remove(quota_path());
        if (c.quota_before) {
            write_quota(c.quota_before);
        }
        clock_.set_now(c.now);
        Json headers = Json::object();
        if (c.retry_after) {
            headers["Retry-After"] = c.retry_after;
        }
        set_faults(fault(429, quota_body, headers));
        const Caught caught = catch_error([&] { make_client()->get_file_report(CLEAN_SHA); });
        EXPECT_EQ(caught.family, Family::quota);
        EXPECT_EQ(caught.status, 429);
        EXPECT_EQ(caught.retry, c.retry);
        EXPECT_EQ(caught.text, c.text);
    }
    // Without a readable error body the text names the status.
    std::filesystem::remove(quota_path());
    set_faults(fault(429, ""));
    EXPECT_EQ(catch_error([&] { make_client()->get_file_report(CLEAN_SHA); }).text,
              counted_1 + "VirusTotal meldet HTTP 429." + middle + short_tail);
}

TEST_F(VtClientTest, TransportFailuresHaveNoStatusAndStillCount) {
    start_standin();
    int attempts = 0;
    auto expect_unreachable = [&](VirusTotalClient& client, const std::string& text, double timeout = 60) {
        ++attempts;
        const Caught caught = catch_error([&] {
            VirusTotalClientTestAccess::request(client, "GET", std::string("/files/") + CLEAN_SHA, timeout);
        });
        EXPECT_EQ(caught.family, Family::plain);
        EXPECT_EQ(caught.status, std::nullopt);
        EXPECT_EQ(caught.text.rfind(text, 0), 0u) << caught.text;
        EXPECT_EQ(quota_text(),
                  "{\"date_utc\": \"2025-03-07\", \"requests\": " + std::to_string(attempts) + "}\n");
        EXPECT_FALSE(leftover_temp_file());
    };

    auto refused = options();
    const int port = mcd::testing::closed_port();
    refused.api_base = "https://127.0.0.1:" + std::to_string(port) + "/api/v3";
    expect_unreachable(
        *make_client(refused),
        "VirusTotal ist nicht erreichbar: Verbindung abgelehnt: 127.0.0.1:" + std::to_string(port));

    auto untrusting = options();
    untrusting.session = support::make_http_client();
    expect_unreachable(*make_client(untrusting), "VirusTotal ist nicht erreichbar: TLS-Fehler: ");

    auto client = make_client();
    // A server that accepts and never answers: the read time limit (here 1 s) ends the wait.
    set_faults(Json::array({Json{{"path", "/files/"}, {"hang", true}, {"hang_ms", 8000}, {"times", 1}}}));
    expect_unreachable(
        *client, "VirusTotal ist nicht erreichbar: Zeitüberschreitung beim Lesen der Antwort nach 1 s", 1);
    set_faults(Json::array({Json{{"path", "/files/"}, {"close", true}, {"times", 1}}}));
    expect_unreachable(*client, "VirusTotal ist nicht erreichbar: ");
    // A 200 whose body breaks off half-way.
    set_faults(Json::array({Json{{"path", "/files/"},
                                 {"status", 200},
                                 {"body", R"({"data": {"id": "abc", "attributes": {}}})"},
                                 {"stall_after_bytes", 5},
                                 {"hang_ms", 100},
                                 {"times", 1}}}));
    expect_unreachable(*client,
                       "VirusTotal ist nicht erreichbar: Die Antwort wurde unvollständig übertragen.");
}

// An answer above the size cap did arrive: it is no network failure, and asking again would bring the
// same answer, so it keeps the answer's status and is not retried.
TEST_F(VtClientTest, AnAnswerAboveTheSizeCapIsNotReportedAsUnreachable) {
    start_standin();
    auto client = make_client();
    support::HttpRequest capped;
    capped.max_body_bytes = 16;
    const Caught caught = catch_error([&] {
        VirusTotalClientTestAccess::request(*client, "GET", std::string("/files/") + CLEAN_SHA, 60, capped);
    });
    EXPECT_EQ(caught.family, Family::plain);
    EXPECT_EQ(caught.status, 200);
    EXPECT_EQ(
        caught.text,
        "VirusTotal lieferte eine zu große Antwort; sie wurde nicht gelesen (Die Antwort ist größer als 16 "
        "Bytes.)");
    EXPECT_EQ(decide_retry(VirusTotalError(caught.text, caught.status), false).action,
              RetryDecision::Action::raise);
}

TEST_F(VtClientTest, ARequestTheTransportSendsAgainIsCountedAgainEvenPastTheLimit) {
    start_standin();
    auto client = make_client();
    client->get_file_report(CLEAN_SHA);  // leaves a kept-alive connection behind
    // The last request the limit allows. The service takes it on the kept connection and closes that
    // without an answer; the transport sends it again on a fresh connection, where it is answered.
    write_quota(R"({"date_utc": "2025-03-07", "requests": 479})");
    set_faults(Json::array({Json{{"method", "GET"}, {"path", "/files/"}, {"close", true}, {"times", 1}}}));
    EXPECT_EQ(client->get_file_report(FLAGGED_SHA).sha256, FLAGGED_SHA);
    const auto seen = requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1]["status"], nullptr);
    EXPECT_EQ(seen[2]["status"], 200);
    EXPECT_EQ(seen[1]["path"], seen[2]["path"]);
    // Both went to the service, so both count: the counter never says less than the service saw.
    EXPECT_EQ(quota_text(), "{\"date_utc\": \"2025-03-07\", \"requests\": 481}\n");
    EXPECT_THROW(client->get_file_report(CLEAN_SHA), VirusTotalQuotaExceeded);
    EXPECT_EQ(requests().size(), 3u);
}

TEST_F(VtClientTest, DevelopmentSettingsChooseServiceCertificateAndInterval) {
    start_standin();
    env_.set("MCD_VT_API_BASE", standin().base_url() + "/");
    env_.set("MCD_CA_BUNDLE", standin().ca_path().string());
    env_.set("MCD_DEV_MIN_INTERVAL", "2.5");
    env_.set("MCD_DATA_DIR", data_dir().string());
    VirusTotalClientOptions options;
    options.clock = &clock_;
    options.min_interval_seconds = 20;
    VirusTotalClient client(standin().api_key(), options);
    EXPECT_EQ(client.min_interval(), 2.5);
    EXPECT_EQ(client.quota_state_path(), data_dir() / "vt-api-quota.json");
    EXPECT_EQ(client.get_file_report(CLEAN_SHA).sha256, CLEAN_SHA);
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0]["path"], std::string("/api/v3/files/") + CLEAN_SHA);
    EXPECT_EQ(quota_text(), "{\"date_utc\": \"2025-03-07\", \"requests\": 1}\n");
}

}  // namespace
}  // namespace mcd::core
