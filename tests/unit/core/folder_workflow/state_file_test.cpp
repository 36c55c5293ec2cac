#include "core/folder_workflow/state_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/folder_workflow/run_store.h"
#include "core/support/journal.h"
#include "core/support/json_file.h"
#include "core/support/logging.h"
#include "support/test_support.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

FolderFileResult record_of(int i, const std::string& status = "pending") {
    FolderFileResult record;
    record.local_file.sha256 = std::string(63, 'a') + static_cast<char>('0' + i);
    record.local_file.path = "/p/tool-" + std::to_string(i) + ".exe";
    record.paths = {record.local_file.path};
    record.status = status;
    if (status == "warning" || status == "clean") {
        record.report = FileReport{record.sha256(), "tool.exe", 1700000000, {{"malicious", 1}}, {}, ""};
        for (int e = 0; e < 70; ++e) {
            record.report->engines.push_back({"Engine " + std::to_string(e), "undetected", "", "blacklist",
                                              "1.0." + std::to_string(e), "20261210"});
        }
        record.last_checked_at = "2026-12-15T10:00:0" + std::to_string(i % 10) + "+01:00";
    }
    return record;
}

// A run as the runner keeps it: the state map with an empty "records" member and the record texts.
struct RunOnDisk {
    FolderRunStore& store;
    fs::path path;
    Json state;
    std::vector<FolderFileResult> records;
    std::vector<std::string> texts;

    // What any reader must see: the state with every record in place, records last.
    Json expected() const {
        Json out = state;
        out.erase("records");
        out["records"] = Json::object();
        for (const FolderFileResult& record : records) {
            out["records"][record.sha256()] = record.as_dict();
        }
        return out;
    }
    void change(std::size_t i, const std::string& status, std::vector<std::size_t>& changed) {
        records[i] = record_of(static_cast<int>(i), status);
        texts[i] = render_record_member(records[i]);
        changed.push_back(i);
    }
};

// Records already answered make a snapshot large enough for a few changes to go into the journal.
RunOnDisk started_run(FolderRunStore& store, const fs::path& root, int count,
                      const std::string& status = "pending") {
    FolderRunBegin begun = store.begin(root, false);
    RunOnDisk run{store, begun.path, std::move(begun.state), {}, {}};
    for (int i = 0; i < count; ++i) {
        run.records.push_back(record_of(i, status));
        run.texts.push_back(render_record_member(run.records.back()));
    }
    run.state["phase"] = "query";
    store.save(run.path, run.state, run.texts);
    return run;
}

TEST(FolderStateJournal, ChangesGoToTheJournalAndEveryReaderSeesThem) {
    testing::TempDir dir;
    support::VirtualClock clock;
    FolderRunStore store(dir / "runs", 30, &clock);
    RunOnDisk run = started_run(store, dir / "root", 6, "clean");
    const std::string snapshot = testing::read_file(run.path);

    std::vector<std::size_t> changed;
    run.change(1, "warning", changed);
    run.change(4, "clean", changed);
    clock.advance(1);
    run.state["files_found"] = 9;
    store.save_changes(run.path, run.state, run.texts, changed);
    changed.clear();
    run.change(1, "clean", changed);  // the same record again
    store.save_changes(run.path, run.state, run.texts, changed);

    EXPECT_EQ(testing::read_file(run.path), snapshot);  // the large file is not rewritten
    EXPECT_TRUE(fs::exists(support::journal_path(run.path)));
    const auto state = read_folder_state(run.path);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(support::dump_json(*state), support::dump_json(run.expected()));
    const auto records = read_folder_state_records(run.path);
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(*records, run.records);
    const auto header = read_folder_state_header(run.path);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ((*header)["files_found"], 9);
    EXPECT_EQ((*header)["updated_at"], run.state["updated_at"]);
    EXPECT_FALSE(header->contains("records"));
    EXPECT_TRUE(store.has_incomplete_run(dir / "root"));
    EXPECT_EQ(*store.load_run_records(run.path), run.records);
    // One by one: the snapshot's six, then the journal's three changes of records 1, 4 and 1 again.
    std::vector<std::string> keys;
    EXPECT_TRUE(store.load_run_records(run.path, [&](const std::string& key, FolderFileResult record) {
        EXPECT_EQ(key, record.sha256());
        keys.push_back(key);
        return true;
    }));
    EXPECT_EQ(keys, (std::vector<std::string>{
                        run.records[0].sha256(), run.records[1].sha256(), run.records[2].sha256(),
                        run.records[3].sha256(), run.records[4].sha256(), run.records[5].sha256(),
                        run.records[1].sha256(), run.records[4].sha256(), run.records[1].sha256()}));
    std::size_t handed = 0;
    EXPECT_FALSE(store.load_run_records(run.path, [&](const std::string&, FolderFileResult) {
        return ++handed < 2;  // the reader stops when asked to
    }));
    EXPECT_EQ(handed, 2u);

    // The run completes: one whole file, the same bytes as a whole save, and no journal.
    run.state["phase"] = "completed";
    run.state["summary"] = Json::object({{"warnings", 0}, {"clean", 2}});
    run.state["completed_at"] = store.now_text();
    store.save_changes(run.path, run.state, run.texts, {});
    EXPECT_FALSE(fs::exists(support::journal_path(run.path)));
    Json whole = run.expected();
    store.save(dir / "whole.json", whole);
    EXPECT_EQ(testing::read_file(run.path), testing::read_file(dir / "whole.json"));
    EXPECT_FALSE(store.has_incomplete_run(dir / "root"));
}

TEST(FolderStateJournal, IsFoldedIntoTheFileBeforeItOutgrowsIt) {
    testing::TempDir dir;
    support::VirtualClock clock;
    FolderRunStore store(dir / "runs", 30, &clock);
    RunOnDisk run = started_run(store, dir / "root", 10);
    int folds = 0;
    std::uintmax_t snapshot_size = fs::file_size(run.path);
    for (std::size_t i = 0; i < run.records.size(); ++i) {
        std::vector<std::size_t> changed;
        run.change(i, "warning", changed);
        clock.advance(1);
        store.save_changes(run.path, run.state, run.texts, changed);
        const fs::path journal = support::journal_path(run.path);
        const std::uintmax_t journal_size = fs::exists(journal) ? fs::file_size(journal) : 0;
        EXPECT_LE(journal_size, fs::file_size(run.path));
        folds += fs::file_size(run.path) != snapshot_size ? 1 : 0;
        snapshot_size = fs::file_size(run.path);
        EXPECT_EQ(support::dump_json(read_folder_state(run.path).value()), support::dump_json(run.expected()))
            << "after record " << i;
    }
    EXPECT_GE(folds, 2);
    EXPECT_LT(folds, 10);
}

TEST(FolderStateJournal, AKillInTheMiddleOfAJournalLineLosesOnlyThatSave) {
    testing::TempDir dir;
    support::VirtualClock clock;
    FolderRunStore store(dir / "runs", 30, &clock);
    RunOnDisk run = started_run(store, dir / "root", 5, "clean");
    std::vector<std::size_t> changed;
    run.change(0, "warning", changed);
    store.save_changes(run.path, run.state, run.texts, changed);
    const Json before_last = run.expected();
    const fs::path journal = support::journal_path(run.path);
    ASSERT_TRUE(fs::exists(journal));
    const std::string complete_lines = testing::read_file(journal);

    changed.clear();
    run.change(3, "clean", changed);
    clock.advance(1);
    store.save_changes(run.path, run.state, run.texts, changed);
    const std::string with_last = testing::read_file(journal);
    ASSERT_GT(with_last.size(), complete_lines.size() + 100);
    for (const std::size_t cut :
         {complete_lines.size() + 1, complete_lines.size() + 100, with_last.size() - 1}) {
        testing::write_file(journal, with_last.substr(0, cut));
        EXPECT_EQ(support::dump_json(read_folder_state(run.path).value()), support::dump_json(before_last))
            << "cut at " << cut;
    }

    // The next run resumes from there and leaves one whole file.
    FolderRunStore next_store(dir / "runs", 30, &clock);
    const FolderRunBegin resumed = next_store.begin(dir / "root", false);
    ASSERT_TRUE(resumed.resumed);
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_EQ(resumed.state["records"], before_last["records"]);
    EXPECT_EQ(FolderFileResult::from_dict(resumed.state["records"][run.records[0].sha256()]).status,
              "warning");
}

// Whole journal lines of another shape than the state's (a damaged disk block, an edit by hand) are left
// out, each with a warning, and the lines around them still count: the run resumes as it was saved and is
// not taken for a finished or foreign one.
TEST(FolderStateJournal, LinesOfAnotherShapeAreSkippedAndTheRunResumesFromTheValidOnes) {
    testing::TempDir dir;
    support::configure_logging(dir / "logs");
    support::VirtualClock clock;
    FolderRunStore store(dir / "runs", 30, &clock);
    RunOnDisk run = started_run(store, dir / "root", 5, "clean");
    const fs::path journal = support::journal_path(run.path);
    std::vector<std::size_t> changed;
    run.change(0, "warning", changed);
    store.save_changes(run.path, run.state, run.texts, changed);
    const std::string first_lines = testing::read_file(journal);
    changed.clear();
    run.change(3, "warning", changed);
    clock.advance(1);
    run.state["files_found"] = 11;
    store.save_changes(run.path, run.state, run.texts, changed);
    const std::string last_line = testing::read_file(journal).substr(first_lines.size());
    const Json expected = run.expected();

    const std::string sha = run.records[2].sha256();
    const std::vector<std::string> damaged = {
        R"({"set": {"completed_at": 20261215}, "records": {}})",
        R"({"set": {"root": ["/anderswo"]}, "records": {}})",
        R"({"set": {"phase": "completed", "files_found": "viele"}, "records": {}})",
        R"({"set": {}, "records": {")" + sha + R"(": 7}})",
        R"({"set": {}, "records": {")" + sha + R"(": {"status": 1}}})",
        R"({"set": {}, "records": {")" + sha + R"(": {"status": "error", "report": []}}})",
        R"({"set": {}, "records": {"": {"status": "error"}}})",
        R"({"set": [], "records": {}})",
        R"({"set": {}, "records": {}, "completed_at": "2026-12-15T10:00:00+01:00"})",
        R"([{"set": {}}])",
        "nicht JSON",
    };
    std::string text = first_lines;
    for (const std::string& line : damaged) {
        text += line + "\n";
    }
    testing::write_file(journal, text + last_line);

    for (int read = 0; read < 2; ++read) {
        const auto state = read_folder_state(run.path);
        ASSERT_TRUE(state.has_value());
        EXPECT_EQ(support::dump_json(*state), support::dump_json(expected));
        EXPECT_EQ(read_folder_state_records(run.path), run.records);
        const auto header = read_folder_state_header(run.path);
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ((*header)["files_found"], 11);
        EXPECT_EQ((*header)["completed_at"], "");
    }
    EXPECT_TRUE(store.has_incomplete_run(dir / "root"));

    FolderRunStore next_store(dir / "runs", 30, &clock);
    const FolderRunBegin resumed = next_store.begin(dir / "root", false);
    ASSERT_TRUE(resumed.resumed);
    EXPECT_EQ(resumed.state["records"], expected["records"]);
    EXPECT_EQ(resumed.state["root"], expected["root"]);
    support::shutdown_logging();

    const std::string log = testing::read_file(dir / "logs" / "app.log");
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        EXPECT_THAT(log,
                    ::testing::HasSubstr(" | WARNING | Merlicon-Desk | Beschädigte Zeile " +
                                         std::to_string(i + 3) + " im Journal " + journal.string() +
                                         " übersprungen; der Lauf geht vom gültigen Stand aus weiter.\n"));
    }
    EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("Beschädigte Zeile 2 ")));
    EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("Beschädigte Zeile " +
                                                         std::to_string(damaged.size() + 3) + " ")));
}

TEST(FolderStateJournal, AnUnfinishedRunThatIsNotResumedIsArchivedWithItsChanges) {
    testing::TempDir dir;
    support::VirtualClock clock;
    FolderRunStore store(dir / "runs", 30, &clock);
    RunOnDisk run = started_run(store, dir / "root", 3);
    std::vector<std::size_t> changed;
    run.change(2, "clean", changed);
    store.save_changes(run.path, run.state, run.texts, changed);
    clock.advance(5);
    store.begin(dir / "root", false, false);

    const auto rows = store.list_runs();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].path.parent_path().filename(), "history");
    EXPECT_FALSE(fs::exists(support::journal_path(rows[1].path)));
    EXPECT_EQ(rows[1].records, run.expected()["records"]);
}

// Files of the earlier layout (records before "backup_named_files" and "summary") and without a journal.
TEST(FolderRunStore, StateFilesOfTheEarlierLayoutStillRead) {
    testing::TempDir dir;
    FolderRunStore store(dir / "runs", 30);
    Json old = Json::object();
    old["schema_version"] = 1;
    old["run_id"] = "20261201-100000";
    old["root"] = "/data/Projekt";
    old["started_at"] = "2026-12-01T10:00:00+01:00";
    old["updated_at"] = "2026-12-01T11:00:00+01:00";
    old["completed_at"] = "2026-12-01T11:00:00+01:00";
    old["phase"] = "completed";
    old["allow_upload"] = false;
    old["files_found"] = 3;
    old["scan_errors"] = Json::array();
    old["records"] = Json::object();
    const std::vector<FolderFileResult> records = {record_of(1, "warning"), record_of(2, "clean")};
    for (const auto& record : records) {
        old["records"][record.sha256()] = record.as_dict();
    }
    old["backup_named_files"] = Json::array({"/data/Projekt/alt/tool_old.exe"});
    old["summary"] = Json::object({{"files_found", 3},
                                   {"unique_files", 2},
                                   {"duplicates", 1},
                                   {"uploads", 0},
                                   {"warnings", 1},
                                   {"clean", 1},
                                   {"unknown", 0},
                                   {"errors", 0}});
    fs::create_directories(dir / "runs/history");
    const fs::path path = dir / "runs/history/0123-20261201-100000.json";
    support::write_json_file(path, old);

    const auto rows = store.list_run_headers();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].warnings, 1);
    EXPECT_EQ(rows[0].clean, 1);
    EXPECT_EQ(rows[0].files_found, 3);
    EXPECT_EQ(rows[0].phase, "completed");
    EXPECT_TRUE(rows[0].records.empty());
    EXPECT_EQ(store.load_run_records(path), records);
    EXPECT_EQ(read_folder_state(path), old);
    const auto header = read_folder_state_header(path);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ((*header)["backup_named_files"], old["backup_named_files"]);
}

// A large file of the earlier layout (records before the other members) has its header read from its two
// ends; whatever that cannot show for certain (another layout, a large list after the records, a name
// given twice) is read whole, so the header is always the one the whole file gives.
TEST(FolderRunStore, HeadersOfLargeFilesOfTheEarlierLayoutAreTheWholeFilesHeaders) {
    testing::TempDir dir;
    Json old = Json::object();
    old["run_id"] = "20261201-100000";
    old["records"] = Json::object();
    for (int i = 0; i < 40; ++i) {
        FolderFileResult record = record_of(i % 10, "warning");
        record.local_file.sha256 = std::string(60, 'b') + std::to_string(1000 + i);
        record.error = std::string(150000, 'x');  // large records at little cost
        old["records"][record.sha256()] = record.as_dict();
    }
    old["root"] = "/data/Projekt";
    old["completed_at"] = "2026-12-01T11:00:00+01:00";
    old["summary"] = Json::object({{"warnings", 40}, {"clean", 0}});
    old["backup_named_files"] = Json::array({"/data/Projekt/alt/tool_old.exe"});

    Json long_list = old;
    for (int i = 0; i < 1000; ++i) {
        long_list["scan_errors"].push_back("/data/Projekt/gesperrt-" + std::to_string(i) +
                                           ".exe: " + std::string(8000, 'z'));
    }
    struct Case {
        const char* name;
        std::string text;
    };
    const std::string indented = support::dump_json(old);
    const Case cases[] = {
        {"indented", indented},
        {"one line", support::dump_json(old, support::JsonLayout::one_line)},
        {"a list of 8 MB after the records", support::dump_json(long_list)},
        {"a name given twice", indented.substr(0, indented.rfind('}')) + ",\n  \"root\": \"/anders\"\n}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.text.size(), std::size_t{5} << 20);
        const fs::path path = dir / "old.json";
        testing::write_file(path, c.text);
        Json expected = *read_folder_state(path);
        expected.erase("records");
        const auto header = read_folder_state_header(path);
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(*header, expected);
    }
}

TEST(FolderRunStore, HeaderRowsAreTheRowsOfTheFullListingWithoutRecords) {
    testing::TempDir dir;
    support::VirtualClock clock;
    FolderRunStore store(dir / "runs", 30, &clock);
    for (const char* root : {"eins", "zwei"}) {
        RunOnDisk run = started_run(store, dir / root, 3);
        std::vector<std::size_t> changed;
        run.change(0, "warning", changed);
        store.save_changes(run.path, run.state, run.texts, changed);
        run.state["summary"] = Json::object({{"warnings", 1}, {"errors", 2}, {"uploads", 3}});
        run.state["completed_at"] = store.now_text();
        store.save_changes(run.path, run.state, run.texts, {});
        clock.advance(60);
        store.begin(dir / root, false);  // archives it; a new unfinished run starts
        clock.advance(60);
    }
    testing::write_file(dir / "runs/history/broken.json", "{\"run_id\": ");
    const auto full = store.list_runs();
    const auto headers = store.list_run_headers();
    ASSERT_EQ(full.size(), 4u);
    ASSERT_EQ(headers.size(), full.size());
    for (std::size_t i = 0; i < full.size(); ++i) {
        EXPECT_EQ(headers[i].path, full[i].path);
        EXPECT_EQ(headers[i].started_at, full[i].started_at);
        EXPECT_EQ(headers[i].completed_at, full[i].completed_at);
        EXPECT_EQ(headers[i].phase, full[i].phase);
        EXPECT_EQ(
            std::tie(headers[i].warnings, headers[i].errors, headers[i].uploads, headers[i].files_found),
            std::tie(full[i].warnings, full[i].errors, full[i].uploads, full[i].files_found));
        EXPECT_TRUE(headers[i].records.empty());
    }
    EXPECT_EQ(full[1].warnings, 1);
    EXPECT_EQ(full[1].records.size(), 3u);
}

TEST(FolderRunStore, PruningKeepsTheNewestCompletedRunOfARoot) {
    testing::TempDir dir;
    support::VirtualClock clock;
    FolderRunStore store(dir / "runs", 2, &clock);
    const fs::path root = dir / "root";
    FolderRunBegin completed = store.begin(root, false);
    completed.state["completed_at"] = store.now_text();
    completed.state["phase"] = "completed";
    store.save(completed.path, completed.state);
    const std::string completed_id = completed.state["run_id"];
    // Four runs that never finish, each replaced by a new one that is not resumed.
    std::vector<std::string> failed_ids;
    for (int i = 0; i < 4; ++i) {
        clock.advance(2);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // distinct modification times
        failed_ids.push_back(store.begin(root, false, false).state["run_id"]);
    }
    clock.advance(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    store.begin(root, false, false);  // archives the last failed run

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / "runs/history")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    const std::string key = store.key_for(root);
    EXPECT_THAT(names, ElementsAre(key + "-" + completed_id + ".json", key + "-" + failed_ids[3] + ".json"));
}

}  // namespace
}  // namespace mcd::core
