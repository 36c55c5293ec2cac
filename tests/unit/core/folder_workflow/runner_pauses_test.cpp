// Quota pauses, retries and cancellation of folder runs.
#include "unit/core/folder_workflow/runner_fixture.h"

namespace mcd::core {
namespace {

using namespace folder_runner_testing;

TEST_F(FolderRunnerTest, RetryAfterOfAnHourEndsTheRunAtOnce) {
    service->add_known(write("a.exe", "a"));
    service->fault = [](const FakeVirusTotal::Request&) {
        return std::optional(
            FakeVirusTotal::error_reply(429, "QuotaExceededError", "Quota", {{"Retry-After", "3600"}}));
    };
    // A wait this long is not sat out: the exception reaches the caller after a single request,
    // and the phase "quota" is what the saved state shows.
    EXPECT_THROW(run(), VirusTotalQuotaExceeded);
    EXPECT_EQ(service->log.size(), 1u);
    EXPECT_EQ(state()["phase"], "quota");
}

TEST_F(FolderRunnerTest, ShortQuotaPausesAndServerErrorsAreWaitedOutAndRetried) {
    const std::string a = write("a.exe", "a");
    const std::string b = write("b.exe", "b");
    service->add_known(a);
    service->add_known(b);
    // The counter lets only the first request for a fail. It drops to 0 on that request, so the
    // next one passes through to the normal answer.
    int quota_faults = 1;
    service->fault = [&](const FakeVirusTotal::Request& request) -> std::optional<FakeVirusTotal::Reply> {
        if (request.path == "/files/" + a && quota_faults-- > 0) {
            return FakeVirusTotal::error_reply(429, "QuotaExceededError", "Minute quota");  // no Retry-After
        }
        if (request.path == "/files/" + b) {
            // The body is not JSON, so the error text has to be built from the status code alone.
            return FakeVirusTotal::Reply{503, "<html>busy", {}};
        }
        return std::nullopt;
    };
    const FolderRunResult result = run();
    // The reply named no waiting time, so the pause is the runner's own 65 seconds.
    EXPECT_THAT(messages("quota"), ElementsAre("VirusTotal-Kontingent erreicht; 65 Sekunden Pause."));
    EXPECT_THAT(
        messages("retry"),
        ElementsAre("Vorübergehender VirusTotal-Fehler; 60 Sekunden Pause: VirusTotal meldet HTTP 503.",
                    "Vorübergehender VirusTotal-Fehler; 60 Sekunden Pause: VirusTotal meldet HTTP 503.",
                    "Vorübergehender VirusTotal-Fehler; 60 Sekunden Pause: VirusTotal meldet HTTP 503."));
    // A pause keeps the percentage shown before it: the progress never goes back within a run.
    int shown = 0;
    for (const auto& p : progress) {
        if (p.stage == "quota" || p.stage == "retry") {
            EXPECT_EQ(p.percent, shown) << p.message;
        }
        shown = p.percent;
    }
    // One quota pause and three retry pauses make 65 + 180 = 245 seconds; no other wait may enter
    // the sum.
    EXPECT_DOUBLE_EQ(clock.slept_total(), 65.0 + 3 * 60.0);
    EXPECT_EQ(service->reports_asked(a), 2u);
    // The first request and three retries. After the fourth 503 the file gets an error record and
    // the run goes on, instead of failing as a whole.
    EXPECT_EQ(service->reports_asked(b), 4u);
    ASSERT_EQ(result.records[0].sha256(), b);  // errors sort before clean records
    EXPECT_EQ(result.records[0].status, "error");
    EXPECT_EQ(result.records[0].error, "VirusTotal meldet HTTP 503.");
    EXPECT_EQ(result.records[1].status, "clean");
    EXPECT_EQ(state()["phase"], "completed-with-errors");
}

TEST_F(FolderRunnerTest, ClientErrorsAreNeverRetried) {
    const std::string a = write("a.exe", "a");
    service->fault = [&](const FakeVirusTotal::Request&) {
        return std::optional(FakeVirusTotal::error_reply(400, "BadRequestError", "Ungültige Anfrage"));
    };
    const FolderRunResult result = run(true);
    // Uploads are allowed in this run, so a single request also shows that a failed look-up does
    // not lead to an upload.
    EXPECT_EQ(service->log.size(), 1u);
    EXPECT_EQ(result.records[0].status, "error");
    EXPECT_EQ(result.records[0].error, "Ungültige Anfrage");

    service->fault = nullptr;
    // The service does not know the file, so with the fault gone it answers 404. The count below
    // spans both runs, one request in each.
    run(false);
    EXPECT_EQ(service->reports_asked(a), 2u);  // the error is asked again; the 404 is not retried
}

// A refused key would be refused for every file: the run stops at the first, saved for the next attempt.
TEST_F(FolderRunnerTest, ARefusedKeyStopsTheRunAtTheFirstFile) {
    const std::string a = write("a.exe", "a");
    write("b.exe", "b");
    service->fault = [&](const FakeVirusTotal::Request&) {
        return std::optional(FakeVirusTotal::error_reply(403, "ForbiddenError", "Kein Zugriff"));
    };
    EXPECT_THROW(run(true), VirusTotalUnauthorized);
    EXPECT_EQ(service->log.size(), 1u);
    // The phase stays at "query" and completed_at stays empty, which lets the next run resume.
    EXPECT_EQ(state()["phase"], "query");
    EXPECT_EQ(state()["completed_at"], "");

    service->fault = nullptr;
    const FolderRunResult resumed = run(false);
    // The resumed run covers both files, including b, which the first attempt never reached.
    EXPECT_EQ(resumed.records.size(), 2u);
    EXPECT_EQ(service->reports_asked(a), 2u);
}

TEST_F(FolderRunnerTest, CancellationDuringAPausePollsEverySecond) {
    service->add_known(write("a.exe", "a"));
    service->fault = [](const FakeVirusTotal::Request&) {
        return std::optional(
            FakeVirusTotal::error_reply(429, "QuotaExceededError", "Quota", {{"Retry-After", "30"}}));
    };
    std::stop_source cancel;
    int sleeps = 0;
    hook_clock.on_sleep = [&] {
        // The stop is asked for at the third sleep, in the middle of the pause. The count must
        // still be 3 at the end, so no further sleep may follow the request.
        if (++sleeps == 3) {
            cancel.request_stop();
        }
    };
    // A try block instead of EXPECT_THROW, because the message is checked as well: a cancelled run
    // and a failed request both surface as a VirusTotalError.
    try {
        run(false, cancel.get_token());
        ADD_FAILURE() << "not cancelled";
    } catch (const VirusTotalError& error) {
        EXPECT_STREQ(error.what(), "Ordnerlauf wurde abgebrochen.");
    }
    EXPECT_EQ(sleeps, 3);
    // The saved phase is "query" again, unlike the "quota" left behind by a run that ends because
    // of its quota.
    EXPECT_EQ(state()["phase"], "query");
    EXPECT_EQ(state()["completed_at"], "");
}

TEST_F(FolderRunnerTest, CancelledAnalysisWaitKeepsTheUploadForTheResumedRun) {
    const std::string sha = write("neu.exe", "never seen");
    // Three polls are needed, so the first one, which triggers the stop, cannot already have
    // finished the analysis.
    service->polls_to_complete = 3;
    std::stop_source cancel;
    service->on_request = [&](const FakeVirusTotal::Request& request) {
        if (request.path.rfind("/analyses/", 0) == 0) {
            cancel.request_stop();
        }
    };
    try {
        run(true, cancel.get_token());
        ADD_FAILURE() << "not cancelled";
    } catch (const VirusTotalError& error) {
        EXPECT_STREQ(error.what(), "Ordnerlauf wurde abgebrochen.");
    }
    Json saved = state();
    // The record and its analysis id must be on disk before the wait is over, since the resumed
    // run has nothing else to tell it which analysis to wait for.
    EXPECT_EQ(saved["phase"], "analysis");
    EXPECT_EQ(saved["records"][sha]["status"], "uploaded");
    EXPECT_EQ(saved["records"][sha]["analysis_id"], "an-" + sha);

    service->on_request = nullptr;
    const FolderRunResult resumed = run(true);
    EXPECT_TRUE(resumed.resumed);
    EXPECT_EQ(resumed.records[0].status, "clean");
    EXPECT_TRUE(resumed.records[0].uploaded);
    EXPECT_EQ(service->uploaded_hashes.size(), 1u);  // waited for again, not uploaded again
}

// The service takes the upload, but the run stops before its answer arrives. The file was known as
// "unknown" (so the run uploaded without asking); the resumed run must not trust that any more: it asks by
// hash first and uploads nothing, since the service now knows the file.
TEST_F(FolderRunnerTest, AnUploadStoppedBeforeItsAnswerIsAskedByHashWhenTheRunResumes) {
    const std::string sha = write("neu.exe", "never seen");
    // The first run may not upload, so the file ends as "unknown" in the cache. That entry is what
    // lets the next run upload without a look-up.
    run(false);
    EXPECT_EQ(cache.get(sha)->status, "unknown");

    std::stop_source cancel;
    service->log.clear();
    service->on_request = [&](const FakeVirusTotal::Request& request) {
        if (request.method == "POST" && request.path == "/files") {
            service->add_known(sha);  // taken by the service ...
            cancel.request_stop();    // ... and the answer never arrives
        }
    };
    EXPECT_THROW(run(true, cancel.get_token()), VirusTotalError);
    EXPECT_EQ(service->count("POST", "/files"), 1u);
    // Neither "uploaded" nor "unknown" would be true here, as the outcome of the upload was never
    // learned. The record is therefore open, and the cache entry must be gone too, or the resumed
    // run would upload again on its strength.
    EXPECT_EQ(state()["records"][sha]["status"], "pending");
    EXPECT_FALSE(cache.get(sha).has_value());

    service->on_request = nullptr;
    // Cleared so that the counts below cover the resumed run alone.
    service->log.clear();
    const FolderRunResult resumed = run(true);
    EXPECT_TRUE(resumed.resumed);
    ASSERT_EQ(resumed.records.size(), 1u);
    EXPECT_EQ(resumed.records[0].status, "clean");
    EXPECT_EQ(service->reports_asked(sha), 1u);
    EXPECT_EQ(service->count("POST", "/files"), 0u);
}

TEST_F(FolderRunnerTest, AStopWhileAQueryIsUnderWayEndsItWithoutAnAnswer) {
    const std::string sha = write("bekannt.exe", "known");
    service->add_known(sha);
    std::stop_source cancel;
    service->on_request = [&](const FakeVirusTotal::Request& request) {
        // The trailing slash limits this to look-ups by hash; an upload goes to "/files" and would
        // not match.
        if (request.path.rfind("/files/", 0) == 0) {
            cancel.request_stop();
        }
    };
    try {
        run(false, cancel.get_token());
        ADD_FAILURE() << "not cancelled";
    } catch (const VirusTotalError& error) {
        EXPECT_STREQ(error.what(), "Ordnerlauf wurde abgebrochen.");
    }
    // The exchange was ended, not finished: no answer reached the record, and the request counts.
    EXPECT_THAT(handed, IsEmpty());
    // The record is already in the saved state, but with a null report.
    EXPECT_EQ(state()["records"][sha]["report"], nullptr);
    EXPECT_EQ(service->log.size(), 1u);
    // A request already sent uses up quota even without an answer, so it has to be in the saved
    // count. If the file were missing, value_or would make the comparison fail instead of
    // dereferencing an empty optional.
    EXPECT_EQ(support::read_json_file(dir / "vt-api-quota.json").value_or(Json())["requests"], 1);
}

}  // namespace
}  // namespace mcd::core
