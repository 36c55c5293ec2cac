/*
 * Checks the saved form of website runs from a single record up to the folder of runs. Records are
 * turned into JSON and back, and their results are summed into counts and a message. The store
 * hands out a state path through begin(), the caller writes the payload there, and the next
 * begin() for the same address moves that payload into the history and prunes it. Listing then
 * reads state and history together, ordered by modification time, which is why the tests set those
 * times themselves. Each store test works in its own temporary folder.
 */
#include "core/website_workflow/run_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/support/json_file.h"
#include "core/support/time_text.h"
#include "support/test_support.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;
using mcd::testing::read_file;
using mcd::testing::TempDir;
using mcd::testing::write_file;
using ::testing::ElementsAre;

// The path carries a prefixed cache name with an umlaut and a space. That lets the tests tell it
// apart from the name in the download address and shows that such characters survive saving.
WebsiteFileResult record_with_file(const std::string& url, const std::string& sha) {
    WebsiteFileResult record;
    record.source_url = url;
    LocalFileInfo info;
    info.path = fs::path("/cache") / ("0123456789abcdef-Prüf Tool.exe");
    info.sha256 = sha;
    info.size = 1234;
    record.local_file = info;
    return record;
}

// Fills nearly all fields with values other than their defaults, so that a field lost on the way
// to JSON or back shows up as a difference.
TEST(WebsiteFileResult, SavedFormRoundTripsInOrder) {
    WebsiteFileResult record = record_with_file("https://h/a.exe", std::string(64, 'a'));
    record.status = "warning";
    FileReport report;
    report.sha256 = std::string(64, 'a');
    report.file_name = "a.exe";
    report.last_analysis_date = 1700000000;
    report.stats = {{"malicious", 1}};
    report.engines = {{"Microsoft", "malicious", "Trojan", "", "1", "2"}};
    report.permalink = "https://vt.example/file/aaa";
    record.report = report;
    record.analysis_id = "an-1";
    record.uploaded = true;
    record.error = "";
    record.last_checked_at = "2025-01-02T03:04:05.000006+01:00";
    // Adds b.exe twice and the record's own address once. Of these, all_urls() must give each
    // address a single time, with the record's own address first: a.exe, b.exe.
    record.add_source_url("https://h/b.exe");
    record.add_source_url("https://h/a.exe");
    record.add_source_url("https://h/b.exe");

    const Json saved = record.as_dict();
    // The keys are compared in sequence and not as a set. The expected order is not alphabetical,
    // so it holds only while Json keeps the order of insertion.
    std::vector<std::string> keys;
    for (const auto& [key, value] : saved.items()) {
        keys.push_back(key);
    }
    EXPECT_THAT(keys, ElementsAre("source_url", "source_urls", "local_file", "status", "report",
                                  "analysis_id", "uploaded", "error", "last_checked_at"));
    // The helper never set a signature status or a signer, so the last two values show the
    // defaults being written out instead of left away.
    EXPECT_EQ(saved["local_file"].dump(),
              R"({"path":"/cache/0123456789abcdef-Prüf Tool.exe","sha256":")" + std::string(64, 'a') +
                  R"(","size":1234,"signature_status":"Nicht geprüft","signer":""})");
    EXPECT_THAT(record.all_urls(), ElementsAre("https://h/a.exe", "https://h/b.exe"));

    const WebsiteFileResult back = WebsiteFileResult::from_dict(saved);
    EXPECT_EQ(back.as_dict(), saved);
    EXPECT_EQ(back.report, record.report);
    // Shown under the name of the download that gave the content, not of its cache entry.
    EXPECT_EQ(back.file_name(), "a.exe");
    EXPECT_EQ(back.detection_count(), 1u);
    EXPECT_EQ(back.report_url(), "https://vt.example/file/aaa");
    EXPECT_EQ(back.status_label(), "Meldung");
}

TEST(WebsiteFileResult, RecordWithoutLocalFileAndDefaults) {
    // Without a local file the name comes from the addresses, and here second.exe from source_urls
    // wins over first.exe from source_url. The number 7 in the list is skipped without rejecting
    // the record.
    const WebsiteFileResult failed = WebsiteFileResult::from_dict(
        support::parse_json(
            R"({"source_url": "https://h/dl/first.exe", "local_file": null, "source_urls": ["https://h/x/second.exe", 7]})")
            .value());
    EXPECT_FALSE(failed.local_file.has_value());
    EXPECT_EQ(failed.file_name(), "second.exe");
    EXPECT_EQ(failed.sha256(), "");
    EXPECT_EQ(failed.signature_status(), "Nicht geprüft");
    EXPECT_EQ(failed.status, "pending");
    EXPECT_FALSE(failed.uploaded);
    EXPECT_THAT(failed.source_urls, ElementsAre("https://h/x/second.exe"));

    // A local file with nothing but a hash is accepted and its other fields take their defaults.
    // An empty object counts as absent, both for the report here and for the local file in the
    // last check.
    const WebsiteFileResult partial = WebsiteFileResult::from_dict(
        support::parse_json(R"({"source_url": "u", "local_file": {"sha256": "ab"}, "report": {}})").value());
    ASSERT_TRUE(partial.local_file.has_value());
    EXPECT_EQ(partial.local_file->signature_status, "Nicht geprüft");
    EXPECT_EQ(partial.local_file->size, 0u);
    EXPECT_FALSE(partial.report.has_value());
    EXPECT_FALSE(WebsiteFileResult::from_dict(support::parse_json(R"({"local_file": {}})").value())
                     .local_file.has_value());

    // A status without a label of its own, such as odd, is shown as it stands, so a saved run with
    // an unfamiliar status can still be displayed.
    const std::pair<const char*, const char*> labels[] = {
        {"pending", "Ausstehend"}, {"uploaded", "Hochgeladen – Analyse läuft"},
        {"clean", "Ohne Befund"},  {"unknown", "Unbekannt"},
        {"error", "Fehler"},       {"odd", "odd"}};
    for (const auto& [status, label] : labels) {
        WebsiteFileResult record;
        record.status = status;
        EXPECT_EQ(record.status_label(), label);
    }
}

// Five links and four records leave one duplicate. The two errors are the record with status error
// and the one entry in scan_errors, although both concern 4.exe. The uploaded record is also the
// unknown one, so it counts under both headings.
TEST(WebsiteRunResult, CountsAndMessage) {
    WebsiteRunResult result;
    result.base_url = "https://h/";
    result.files_found = 5;
    result.records = {record_with_file("https://h/1.exe", "1"), record_with_file("https://h/2.exe", "2"),
                      record_with_file("https://h/3.exe", "3"), WebsiteFileResult{}};
    result.records[0].status = "clean";
    result.records[1].status = "warning";
    result.records[2].status = "unknown";
    result.records[2].uploaded = true;
    result.records[3].source_url = "https://h/4.exe";
    result.records[3].status = "error";
    result.scan_errors = {"https://h/4.exe: kaputt"};
    EXPECT_EQ(result.unique_files(), 4);
    EXPECT_EQ(result.duplicates(), 1);
    EXPECT_EQ(result.errors(), 2);
    EXPECT_EQ(
        result.message(),
        "Webseitenlauf abgeschlossen: 5 EXE-Links, 4 eindeutige Dateien, 1 Uploads, 1 mit Meldung, 1 ohne "
        "Meldung, 1 unbekannt, 2 Fehler.");
    // The log is mentioned only once a path is set. Before that, the message ends with the error
    // count.
    result.html_log_path = fs::path("/runs/state/abc.html-urls.txt");
    EXPECT_THAT(result.message(),
                ::testing::EndsWith(" 2 Fehler. HTML-Protokoll: /runs/state/abc.html-urls.txt"));
    EXPECT_EQ(
        result.summary().dump(),
        R"({"files_found":5,"unique_files":4,"duplicates":1,"uploads":1,"warnings":1,"clean":1,"unknown":1,"errors":2})");
    // Two links minus four records would be -2, so the number of duplicates is held at zero.
    result.files_found = 2;
    EXPECT_EQ(result.duplicates(), 0);
}

TEST(WebsiteScanStore, ArchivesPreviousRunsAndKeepsTheHistoryLimit) {
    TempDir temp;
    support::VirtualClock clock(support::from_unix_seconds(1750000000));
    WebsiteScanStore store(temp / "runs", 2, &clock);
    // The state path follows the canonical address: the case of the scheme and a trailing slash
    // make no difference, while another path gives another file.
    EXPECT_EQ(store.state_path("https://h/downloads/"), store.state_path("HTTPS://h/downloads"));
    EXPECT_NE(store.state_path("https://h/downloads"), store.state_path("https://h/other"));
    // Without canonical form the address as given is the key.
    EXPECT_EQ(store.state_path("ftp://h/").filename().string().size(), 16u + 5u);

    const std::string url = "https://h/downloads/";
    const fs::path path = store.begin(url);
    EXPECT_EQ(path, temp / "runs" / "state" / (path.stem().string() + ".json"));
    // begin() creates the state folder in advance but not the history, since there is no earlier
    // run to archive yet.
    EXPECT_TRUE(fs::is_directory(temp / "runs" / "state"));
    EXPECT_FALSE(fs::exists(temp / "runs" / "history"));
    const std::string key = path.stem().string();
    // The clock is never advanced in this test, so every archived run gets this same stamp and the
    // names have to be kept apart in another way.
    const std::string stamp = support::format_local(clock.now(), "%Y%m%d-%H%M%S");

    for (int scan = 1; scan <= 4; ++scan) {
        _write_run_payload(path, Json{{"scan", scan}});
        // Distinct modification times for the newest-first order.
        fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(scan));
        // The path stays the same for an address however often it is scanned. The previous payload
        // has moved away by the time begin() returns, so nothing exists there until the next
        // write.
        EXPECT_EQ(store.begin(url), path);
        EXPECT_FALSE(fs::exists(path));
    }
    // All in the same second: suffixes are taken while a name is in use; only the two newest remain.
    std::vector<std::string> archived;
    for (const auto& entry : fs::directory_iterator(temp / "runs" / "history")) {
        archived.push_back(entry.path().filename().string());
    }
    // A directory is iterated in no particular order, so the names are sorted before they are
    // compared.
    std::sort(archived.begin(), archived.end());
    EXPECT_THAT(archived, ElementsAre(key + "-" + stamp + "-2.json", key + "-" + stamp + ".json"));
    EXPECT_EQ(read_file(temp / "runs" / "history" / (key + "-" + stamp + "-2.json")),
              "{\n  \"scan\": 3\n}\n");
    EXPECT_EQ(read_file(temp / "runs" / "history" / (key + "-" + stamp + ".json")), "{\n  \"scan\": 4\n}\n");

    // The limit is held between 1 and 500: a request for 0 becomes 1, and 1000 becomes 500.
    EXPECT_EQ(WebsiteScanStore(temp / "a", 0).history_limit(), 1);
    EXPECT_EQ(WebsiteScanStore(temp / "b", 1000).history_limit(), 500);
}

TEST(WebsiteScanStore, ListsReadableRunsNewestFirst) {
    TempDir temp;
    WebsiteScanStore store(temp / "runs");
    const fs::path first = store.begin("https://h/one");
    _write_run_payload(first, Json{{"base_url", "https://h/one"}});
    const fs::path second = store.begin("https://h/two");
    _write_run_payload(second, Json{{"base_url", "https://h/two"}, {"ümlaut", "ä"}});
    // Three files must be passed over without failing the listing: one that does not parse, one
    // whose top level is an array, and one without the .json ending. Of the six files, three rows
    // remain.
    write_file(temp / "runs" / "state" / "damaged.json", "{ kaputt");
    write_file(temp / "runs" / "state" / "array.json", "[1, 2]");
    write_file(temp / "runs" / "history" / "0000000000000000-20250101-000000.json", R"({"base_url": "old"})");
    write_file(temp / "runs" / "state" / "notes.txt", "{}");
    const auto now = fs::file_time_type::clock::now();
    // The files are written within moments of each other, so explicit times an hour apart make the
    // order certain. The archived run is the oldest and has to come last, after both current ones.
    fs::last_write_time(first, now - std::chrono::hours(1));
    fs::last_write_time(second, now);
    fs::last_write_time(temp / "runs" / "history" / "0000000000000000-20250101-000000.json",
                        now - std::chrono::hours(2));

    const auto rows = store.list_runs();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].path, second);
    EXPECT_EQ(rows[0].payload["ümlaut"], "ä");
    EXPECT_EQ(rows[1].path, first);
    EXPECT_EQ(rows[2].payload["base_url"], "old");
    // The payload is saved with two spaces of indentation, unescaped UTF-8 and a final line break,
    // and listing the runs leaves it as it was.
    EXPECT_EQ(read_file(second), "{\n  \"base_url\": \"https://h/two\",\n  \"ümlaut\": \"ä\"\n}\n");
}

TEST(WriteRunPayload, LeavesNoTemporaryFile) {
    TempDir temp;
    const fs::path target = temp / "deep" / "state" / "run.json";
    // The first write also creates the missing parent folders, and the second replaces an existing
    // file. Only the newer content may remain.
    _write_run_payload(target, Json{{"a", 1}});
    _write_run_payload(target, Json{{"a", 2}});
    EXPECT_EQ(read_file(target), "{\n  \"a\": 2\n}\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(target.parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_THAT(names, ElementsAre("run.json"));

    // A target that cannot be replaced (a folder) fails at once, and the temporary file goes.
    const fs::path blocked = temp / "blocked.json";
    // The inner folder makes the target a directory with content, which a file cannot replace by
    // renaming.
    fs::create_directories(blocked / "inner");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(_write_run_payload(blocked, Json{{"a", 3}}), fs::filesystem_error);
    // Measured around the failing call, so an attempt that first waited longer than this before
    // giving up would be noticed.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(140));
    names.clear();
    for (const auto& entry : fs::directory_iterator(temp.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // The folder deep stems from the first half of the test. Besides it only the blocked target
    // may be left, so the failed write has cleaned up after itself.
    EXPECT_THAT(names, ElementsAre("blocked.json", "deep"));
}

}  // namespace
}  // namespace mcd::core

namespace mcd::core {
namespace {

// With a limit of 2, age alone would keep scans 4 and 3. Scan 1 is the only completed one, so it
// takes the place of scan 3 and a usable result outlives a series of broken runs.
TEST(WebsiteScanStore, PruningKeepsTheNewestCompletedScanAndHeaderRowsLeaveRecordsOut) {
    TempDir temp;
    support::VirtualClock clock(support::from_unix_seconds(1750000000));
    WebsiteScanStore store(temp / "runs", 2, &clock);
    const std::string url = "https://h/downloads/";
    const fs::path path = store.begin(url);
    // Writes a payload with two records to the current state path. The scan number tells the runs
    // apart later, and it also shifts the modification time so that a higher number is always
    // newer.
    const auto write_scan = [&](int scan, const char* status) {
        Json payload = Json::object();
        payload["schema_version"] = 1;
        payload["base_url"] = url;
        payload["status"] = status;
        payload["records"] = Json::array({record_with_file(url + "a.exe", std::string(64, 'a')).as_dict(),
                                          record_with_file(url + "b.exe", std::string(64, 'b')).as_dict()});
        payload["scan"] = scan;
        _write_run_payload(path, payload);
        fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(scan));
    };
    write_scan(1, "completed");
    // Three scans of a site that was down: none completes.
    for (int scan = 2; scan <= 4; ++scan) {
        // Each step moves the clock by a second, so the archived runs get different stamps.
        // begin() returns the path already held, so its result is not needed.
        clock.advance(1);
        store.begin(url);
        write_scan(scan, "running");
    }
    clock.advance(1);
    // Archives scan 4 as well, so every run that is left now lies in the history and has been
    // through the pruning.
    store.begin(url);

    std::vector<int> kept;
    for (const WebsiteRunRow& row : store.list_runs()) {
        kept.push_back(row.payload["scan"].get<int>());
        EXPECT_EQ(row.record_count, 2u);
    }
    EXPECT_THAT(kept, ElementsAre(4, 1));

    // Headers come in the same order as the full rows, so index 1 is scan 1. The records are taken
    // out of the payload but their number is kept, and load_run() reads the complete payload again
    // from the row's path.
    const auto headers = store.list_run_headers();
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[1].payload["status"], "completed");
    EXPECT_FALSE(headers[1].payload.contains("records"));
    EXPECT_EQ(headers[1].record_count, 2u);
    const auto loaded = store.load_run(headers[1].path);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ((*loaded)["records"].size(), 2u);
}

}  // namespace
}  // namespace mcd::core
