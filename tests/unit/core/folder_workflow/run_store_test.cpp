#include "core/folder_workflow/run_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "core/folder_workflow/run_records.h"
#include "core/support/json_file.h"
#include "core/support/time_text.h"
#include "support/test_support.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

std::vector<std::string> history_names(const fs::path& base) {
    std::vector<std::string> names;
    if (!fs::exists(base / "history")) {
        return names;
    }
    for (const auto& entry : fs::directory_iterator(base / "history")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Marks the active run of a root as completed, as the runner does at its end.
void complete(FolderRunStore& store, const fs::path& root) {
    const fs::path path = store.state_path(root);
    Json state = *support::read_json_file(path);
    state["completed_at"] = store.now_text();
    state["phase"] = "completed";
    store.save(path, state);
}

TEST(FolderRunStore, KeyIsTwentyHexDigitsOfTheAbsoluteRootInThePlatformsCase) {
    testing::TempDir dir;
    FolderRunStore store(dir / "runs");
    const std::string key = store.key_for("/data/Projekte");
    EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{20}")));
    EXPECT_EQ(store.key_for("/data/x/../Projekte/"), key);
    const fs::path before = fs::current_path();
    fs::current_path("/");
    EXPECT_EQ(store.key_for("data/Projekte"), key);
    fs::current_path(before);
#ifdef _WIN32
    EXPECT_EQ(store.key_for("/DATA/projekte"), key);
#else
    EXPECT_NE(store.key_for("/DATA/projekte"), key);
#endif
    EXPECT_EQ(store.state_path("/data/Projekte"), dir / "runs" / ("active-" + key + ".json"));
}

TEST(FolderRunStore, NewStateHasTheFixedKeysAndIsWrittenAsIndentedUtf8) {
    testing::TempDir dir;
    support::VirtualClock clock;
    FolderRunStore store(dir / "runs", 30, &clock);
    const fs::path root = dir / "Prüfordner";
    const FolderRunBegin begun = store.begin(root, true);
    EXPECT_FALSE(begun.resumed);
    EXPECT_THAT(keys_of(begun.state),
                ElementsAre("schema_version", "run_id", "root", "started_at", "updated_at", "completed_at",
                            "phase", "allow_upload", "files_found", "scan_errors", "records"));
    EXPECT_EQ(begun.state["run_id"], support::format_local(clock.now(), "%Y%m%d-%H%M%S"));
    EXPECT_EQ(begun.state["root"], root.string());
    EXPECT_EQ(begun.state["phase"], "scan");
    EXPECT_EQ(begun.state["allow_upload"], true);
    EXPECT_EQ(begun.state["started_at"], support::iso_local(clock.now()));
    const std::string text = testing::read_file(begun.path);
    EXPECT_THAT(text, HasSubstr("\n  \"root\": \"" + root.string() + "\",\n"));  // umlaut not escaped
    EXPECT_EQ(text.back(), '\n');
    EXPECT_FALSE(fs::exists(begun.path.string() + ".tmp"));
    EXPECT_TRUE(store.has_incomplete_run(root));
}

TEST(FolderRunStore, ResumesAnUnfinishedRunOfTheSameRoot) {
    testing::TempDir dir;
    support::VirtualClock clock;
    FolderRunStore store(dir / "runs", 30, &clock);
    FolderRunBegin first = store.begin(dir / "root", false);
    first.state["records"]["abc"] = Json::object({{"status", "clean"}});
    store.save(first.path, first.state);

    clock.advance(3600);
    const FolderRunBegin again = store.begin(dir / "root/", true, true);
    EXPECT_TRUE(again.resumed);
    EXPECT_EQ(again.path, first.path);
    EXPECT_EQ(again.state["phase"], "resumed");
    EXPECT_EQ(again.state["allow_upload"], true);
    EXPECT_EQ(again.state["run_id"], first.state["run_id"]);
    EXPECT_EQ(again.state["started_at"], first.state["started_at"]);
    EXPECT_NE(again.state["updated_at"], first.state["updated_at"]);
    EXPECT_EQ(again.state["records"]["abc"]["status"], "clean");
    EXPECT_EQ(*support::read_json_file(again.path), again.state);  // saved before it was returned
    EXPECT_TRUE(history_names(dir / "runs").empty());
}

TEST(FolderRunStore, ArchivesInsteadOfResumingWithSuffixesForTheSameRunId) {
    testing::TempDir dir;
    support::VirtualClock clock;  // never moves: every run starts in the same second
    FolderRunStore store(dir / "runs", 30, &clock);
    const fs::path root = dir / "root";
    const std::string key = store.key_for(root);
    const std::string run_id = store.begin(root, false).state["run_id"];
    for (int i = 0; i < 3; ++i) {
        const FolderRunBegin next = store.begin(root, false, /*resume=*/false);
        EXPECT_FALSE(next.resumed);
        EXPECT_EQ(next.state["phase"], "scan");
    }
    EXPECT_THAT(history_names(dir / "runs"),
                ElementsAre(key + "-" + run_id + "-1.json", key + "-" + run_id + "-2.json",
                            key + "-" + run_id + ".json"));
    // A completed run is archived even when resuming is asked for.
    complete(store, root);
    EXPECT_FALSE(store.has_incomplete_run(root));
    EXPECT_FALSE(store.begin(root, false, true).resumed);
    EXPECT_EQ(history_names(dir / "runs").size(), 4u);
}

TEST(FolderRunStore, HistoryIsPrunedPerRootToTheLimit) {
    testing::TempDir dir;
    support::VirtualClock clock;
    FolderRunStore store(dir / "runs", 1, &clock);
    const fs::path root = dir / "root";
    const fs::path other = dir / "other";
    store.begin(other, false);
    store.begin(other, false, false);  // one archive of another root, which pruning must not touch

    std::vector<std::string> run_ids;
    for (int i = 0; i < 3; ++i) {
        run_ids.push_back(store.begin(root, false).state["run_id"]);
        complete(store, root);
        clock.advance(2);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // distinct modification times
    }
    store.begin(root, false);  // archives the third run
    const std::string key = store.key_for(root);
    const auto names = history_names(dir / "runs");
    EXPECT_EQ(
        std::count_if(names.begin(), names.end(), [&](const std::string& n) { return n.rfind(key, 0) == 0; }),
        1);
    EXPECT_TRUE(fs::exists(dir / "runs/history" / (key + "-" + run_ids[2] + ".json")));
    EXPECT_EQ(names.size(), 2u);

    EXPECT_EQ(FolderRunStore(dir / "a", 0).history_limit(), 1);
    EXPECT_EQ(FolderRunStore(dir / "b", 1000).history_limit(), 500);
    EXPECT_EQ(FolderRunStore(dir / "c").history_limit(), 30);
}

TEST(FolderRunStore, UnreadableActiveFileIsArchivedUnderTheCurrentTimeAndANewRunStarts) {
    testing::TempDir dir;
    support::VirtualClock clock;
    FolderRunStore store(dir / "runs", 30, &clock);
    const fs::path root = dir / "root";
    for (const std::string damaged : {"{not json", "[1, 2]"}) {
        testing::write_file(store.state_path(root), damaged);
        EXPECT_FALSE(store.has_incomplete_run(root));
        const FolderRunBegin begun = store.begin(root, false);
        EXPECT_FALSE(begun.resumed);
        EXPECT_EQ(begun.state["phase"], "scan");
    }
    const std::string stamp = support::format_local(clock.now(), "%Y%m%d-%H%M%S");
    const std::string key = store.key_for(root);
    EXPECT_THAT(history_names(dir / "runs"),
                ElementsAre(key + "-" + stamp + "-1.json", key + "-" + stamp + ".json"));
    EXPECT_EQ(testing::read_file(dir / "runs/history" / (key + "-" + stamp + ".json")), "{not json");
}

// A run id is part of the archive's name: one that is not of the program's own form (too long for a
// file name, a path, a number) is a damaged field and gives way to the current time, and every later run
// of the root still starts.
TEST(FolderRunStore, SavedRunIdsOfAnotherFormNeverBecomeFileNames) {
    const std::vector<Json> damaged_ids = {Json(std::string(265, '7')),
                                           Json("../../ausserhalb"),
                                           Json("20260101-120000/x"),
                                           Json("2026010-1200000"),
                                           Json(""),
                                           Json(20260101),
                                           Json::array({"20260101-120000"})};
    for (const Json& damaged : damaged_ids) {
        SCOPED_TRACE(damaged.dump());
        testing::TempDir dir;
        support::VirtualClock clock;
        FolderRunStore store(dir / "runs", 30, &clock);
        const fs::path root = dir / "root";
        const std::string stamp = support::format_local(clock.now(), "%Y%m%d-%H%M%S");
        const std::string key = store.key_for(root);

        // Resumed: the run goes on under an id of its own.
        Json saved = store.begin(root, false).state;
        saved["run_id"] = damaged;
        testing::write_file(store.state_path(root), saved.dump());
        const FolderRunBegin resumed = store.begin(root, false);
        EXPECT_TRUE(resumed.resumed);
        EXPECT_EQ(resumed.state["run_id"], stamp);

        // Archived, unfinished and completed alike: under the current time.
        for (const bool completed : {false, true}) {
            saved["completed_at"] = completed ? "2026-01-01T12:00:00+01:00" : "";
            testing::write_file(store.state_path(root), saved.dump());
            const FolderRunBegin next = store.begin(root, false, /*resume=*/false);
            EXPECT_FALSE(next.resumed);
            EXPECT_EQ(next.state["phase"], "scan");
        }
        EXPECT_THAT(history_names(dir / "runs"),
                    ElementsAre(key + "-" + stamp + "-1.json", key + "-" + stamp + ".json"));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}

TEST(FolderRunStore, StateOfAnotherRootUnderTheSameFileIsNotResumed) {
    testing::TempDir dir;
    FolderRunStore store(dir / "runs");
    const fs::path root = dir / "root";
    Json foreign = store.begin(root, false).state;
    foreign["root"] = "/somewhere/else";
    testing::write_file(store.state_path(root), foreign.dump());
    EXPECT_TRUE(store.has_incomplete_run(root));  // does not compare the saved root
    EXPECT_FALSE(store.begin(root, false).resumed);
}

TEST(FolderRunStore, RootWithInvalidUtf8IsResumed) {
    testing::TempDir dir;
    FolderRunStore store(dir / "runs");
    const fs::path root = dir / std::string("Ordner-\xff");
    const FolderRunBegin first = store.begin(root, false);
    EXPECT_EQ(first.state["root"], (dir / "Ordner-\xef\xbf\xbd").string());
    EXPECT_TRUE(store.begin(root, false).resumed);
    // A root whose bytes differ only where the text is replaced keeps its own file.
    EXPECT_NE(store.key_for(dir / std::string("Ordner-\xfe")), store.key_for(root));
}

TEST(FolderRunStore, ListRunsGivesOneRowPerReadableRunNewestFirst) {
    testing::TempDir dir;
    support::VirtualClock clock;
    FolderRunStore store(dir / "runs", 30, &clock);
    const fs::path root = dir / "root";
    FolderRunBegin first = store.begin(root, false);
    first.state["files_found"] = 4;
    first.state["records"]["h1"] = Json::object({{"status", "warning"}});
    first.state["summary"] = Json::object({{"files_found", 4},
                                           {"unique_files", 1},
                                           {"duplicates", 3},
                                           {"uploads", 1},
                                           {"warnings", 1},
                                           {"clean", 0},
                                           {"unknown", 0},
                                           {"errors", 2}});
    first.state["completed_at"] = store.now_text();
    first.state["phase"] = "completed-with-errors";
    store.save(first.path, first.state);
    clock.advance(60);
    store.begin(root, true);  // archives the first run
    clock.advance(60);
    store.begin(dir / "second", false);
    testing::write_file(dir / "runs/history/broken.json", "{");
    testing::write_file(dir / "runs/active-0000.json", "[]");

    const auto rows = store.list_runs();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].root, (dir / "second").string());
    EXPECT_EQ(rows[1].phase, "scan");
    EXPECT_EQ(rows[2].phase, "completed-with-errors");
    EXPECT_EQ(rows[2].path.parent_path().filename(), "history");
    EXPECT_EQ(rows[2].files_found, 4);
    EXPECT_EQ(rows[2].warnings, 1);
    EXPECT_EQ(rows[2].errors, 2);
    EXPECT_EQ(rows[2].uploads, 1);
    EXPECT_EQ(rows[2].records["h1"]["status"], "warning");
    EXPECT_EQ(rows[1].warnings, 0);
    EXPECT_TRUE(rows[1].records.empty());
}

TEST(FolderRunStore, SavingRecordTextsGivesTheSameBytesAsSavingTheWholeState) {
    testing::TempDir dir;
    support::VirtualClock clock;
    FolderRunStore store(dir / "runs", 30, &clock);
    FolderRunBegin begun = store.begin(dir / "root", false);
    begun.state["backup_named_files"] = Json::array({"/a/tool_old.exe"});

    std::vector<FolderFileResult> records(3);
    const char* odd_texts[] = {"Prüf\"zeile\n2", "caf\xe9", ""};
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].local_file.sha256 = std::string(64, static_cast<char>('a' + i));
        records[i].local_file.path = std::string("/p/") + odd_texts[i];
        records[i].paths = {records[i].local_file.path};
        records[i].error = odd_texts[i];
    }
    records[1].report = FileReport{records[1].sha256(),
                                   "x.exe",
                                   std::nullopt,
                                   {{"malicious", 1}},
                                   {{"A", "malicious", "T", "", "", ""}},
                                   "https://example.invalid/x"};
    // Every member filled, several stats and engines, texts needing escapes or replacements.
    FolderFileResult& full = records.emplace_back();
    full.local_file = {"/p/b\\c\t.exe", std::string(64, 'f'), 18446744073709551615ull, "Gültig",
                       "Ä \"B\" GmbH"};
    full.paths = {full.local_file.path, "/q/z.exe", "/q/\x01.exe"};
    full.status = "uploaded";
    full.uploaded = true;
    full.analysis_id = "YTo=";
    full.last_checked_at = "2026-01-02T03:04:05.000006+01:00";
    full.skip_reason = "Upload ausgelassen";
    full.report = FileReport{full.sha256(),
                             "\xff.exe",
                             -1700000000,
                             {{"malicious", 2}, {"undetected", 0}, {"type-unsupported", 7}},
                             {{"B", "malicious", "Trojan\u2028", "blacklist", "1.0", "20250301"},
                              {"C\x7f", "undetected", "", "", "", ""}},
                             ""};
    // Records with nothing in their lists, and with a repeated stats name (the saved object keeps one).
    FolderFileResult& bare = records.emplace_back();
    bare.local_file.sha256 = std::string(64, 'e');
    bare.report = FileReport{bare.sha256(), "", 0, {}, {}, ""};
    FolderFileResult& repeated = records.emplace_back();
    repeated.local_file.sha256 = std::string(64, 'd');
    repeated.report =
        FileReport{repeated.sha256(), "", std::nullopt, {{"malicious", 1}, {"malicious", 3}}, {}, ""};

    Json whole = begun.state;
    std::vector<std::string> members;
    for (const auto& record : records) {
        whole["records"][record.sha256()] = record.as_dict();
        members.push_back(render_record_member(record));
    }
    store.save(dir / "whole.json", whole);
    Json spliced = begun.state;
    store.save(dir / "spliced.json", spliced, members);
    EXPECT_EQ(testing::read_file(dir / "spliced.json"), testing::read_file(dir / "whole.json"));

    Json empty = begun.state;
    store.save(dir / "empty.json", empty, {});
    Json empty_whole = begun.state;
    store.save(dir / "empty-whole.json", empty_whole);
    EXPECT_EQ(testing::read_file(dir / "empty.json"), testing::read_file(dir / "empty-whole.json"));
}

TEST(FolderRunStore, StateHeaderIsReadFromTheStartOfTheFile) {
    testing::TempDir dir;
    FolderRunStore store(dir / "runs");
    const FolderRunBegin begun = store.begin(dir / "root", false);
    // A damaged end does not matter: the header is complete before the records.
    testing::write_file(dir / "cut.json", testing::read_file(begun.path).substr(0, 400));
    const auto header = read_state_header(dir / "cut.json");
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->run_id, begun.state["run_id"]);
    EXPECT_EQ(header->root, (dir / "root").string());
    EXPECT_EQ(header->completed_at, "");
    testing::write_file(
        dir / "odd.json",
        R"({"records": {"x": {"root": "/y"}}, "run_id": 5, "root": "/r", "completed_at": null})");
    const auto odd = read_state_header(dir / "odd.json");
    ASSERT_TRUE(odd.has_value());
    EXPECT_EQ(odd->run_id, "5");
    EXPECT_EQ(odd->root, "/r");
    testing::write_file(dir / "bad.json", "{\"run_id\": \"1\", \"root\"");
    EXPECT_FALSE(read_state_header(dir / "bad.json").has_value());
    EXPECT_FALSE(read_state_header(dir / "missing.json").has_value());
}

TEST(FolderFileResult, SavedFormRoundTripsAndFillsDefaults) {
    FolderFileResult record;
    record.local_file = LocalFileInfo{"/p/Prüf.exe", std::string(64, 'a'), 1234, "Gültig signiert", ""};
    record.paths = {"/p/Prüf.exe", "/q/copy.exe"};
    record.status = "warning";
    FileReport report;
    report.sha256 = std::string(64, 'a');
    report.file_name = "Prüf.exe";
    report.last_analysis_date = 1700000000;
    report.stats = {{"malicious", 1}, {"undetected", 1}};
    report.engines = {{"Alpha", "malicious", "Trojan.X", "", "1", "2024"},
                      {"Beta", "undetected", "", "", "", ""}};
    report.permalink = "https://example.invalid/file/" + report.sha256;
    record.report = report;
    record.uploaded = true;
    record.analysis_id = "an-1";
    record.last_checked_at = "2026-01-02T03:04:05.000006+01:00";
    record.skip_reason = "x";

    const Json saved = record.as_dict();
    EXPECT_THAT(keys_of(saved), ElementsAre("local_file", "paths", "status", "report", "analysis_id",
                                            "uploaded", "error", "last_checked_at", "skip_reason"));
    EXPECT_THAT(keys_of(saved["local_file"]),
                ElementsAre("path", "sha256", "size", "signature_status", "signer"));
    EXPECT_EQ(FolderFileResult::from_dict(saved), record);
    EXPECT_EQ(record.detection_count(), 1u);
    EXPECT_EQ(record.status_label(), "Warnung");

    const FolderFileResult minimal =
        FolderFileResult::from_dict(Json::parse(R"({"local_file": {"sha256": "ab"}})"));
    EXPECT_EQ(minimal.sha256(), "ab");
    EXPECT_EQ(minimal.status, "pending");
    EXPECT_FALSE(minimal.report.has_value());
    EXPECT_EQ(minimal.local_file.signature_status, "Nicht geprüft");
    EXPECT_EQ(minimal.local_file.size, 0u);
    EXPECT_TRUE(minimal.paths.empty());
    EXPECT_FALSE(minimal.uploaded);
    EXPECT_EQ(FolderFileResult::from_dict(Json(nullptr)).status, "pending");
    EXPECT_FALSE(_report_from_dict(Json::object()).has_value());
}

TEST(FolderFileResult, InvalidUtf8PathsAreWrittenWithReplacementCharacters) {
    FolderFileResult record;
    record.local_file.path = std::string("/p/caf\xe9.exe");
    record.paths = {record.local_file.path};
    const std::string text = support::dump_json(record.as_dict());
    EXPECT_THAT(text, HasSubstr("/p/caf\xef\xbf\xbd.exe"));
    EXPECT_TRUE(support::parse_json(text).has_value());
}

TEST(FolderFileResult, StatusLabels) {
    const std::vector<std::pair<std::string, std::string>> table{{"pending", "Ausstehend"},
                                                                 {"uploaded", "Hochgeladen – Analyse läuft"},
                                                                 {"warning", "Warnung"},
                                                                 {"clean", "Ohne Warnung"},
                                                                 {"unknown", "VirusTotal unbekannt"},
                                                                 {"error", "Fehler"},
                                                                 {"odd", "odd"}};
    for (const auto& [status, label] : table) {
        EXPECT_EQ(folder_status_label(status), label);
    }
}

TEST(FolderRunResult, CountsAndMessage) {
    FolderRunResult result;
    result.files_found = 10;
    for (const char* status : {"warning", "clean", "error"}) {
        FolderFileResult record;
        record.status = status;
        result.records.push_back(record);
    }
    result.records[1].uploaded = true;
    result.scan_errors = {"x: kaputt"};
    EXPECT_EQ(result.unique_files(), 3u);
    EXPECT_EQ(result.duplicates(), 7u);
    EXPECT_EQ(result.errors(), 2u);
    EXPECT_EQ(result.uploads(), 1u);
    EXPECT_EQ(
        result.message(),
        "Ordnerlauf abgeschlossen: 10 EXE-Dateien, 3 eindeutige Hashes, 1 Uploads, 1 mit Warnung, 1 ohne "
        "Warnung, 0 unbekannt, 2 Fehler.");
    EXPECT_THAT(keys_of(result.summary()), ElementsAre("files_found", "unique_files", "duplicates", "uploads",
                                                       "warnings", "clean", "unknown", "errors"));
    result.files_found = 1;
    EXPECT_EQ(result.duplicates(), 0u);
}

}  // namespace
}  // namespace mcd::core
