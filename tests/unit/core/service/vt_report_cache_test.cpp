#include "core/service/vt_report_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <stop_token>
#include <string>
#include <vector>

#include "core/support/json_file.h"
#include "core/support/time_text.h"
#include "support/test_support.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;
using mcd::testing::read_file;
using mcd::testing::TempDir;
using mcd::testing::write_file;
using support::Json;

const std::string SHA_A(64, 'a');
const std::string SHA_B(64, 'b');

FileReport sample_report(const std::string& sha, bool flagged) {
    FileReport report;
    report.sha256 = sha;
    report.file_name = "Werkzeug – Setup.exe";
    report.last_analysis_date = 1700000000;
    report.stats = {{"malicious", flagged ? 1 : 0}, {"undetected", 1}};
    if (flagged) {
        report.engines.push_back(
            {"Microsoft", "malicious", "Trojan:Win32/Wacatac.B!ml", "blacklist", "1.1", "20250301"});
    }
    report.engines.push_back({"Avast", "undetected", "", "blacklist", "23.9", "20250301"});
    report.permalink = "https://example.invalid/gui/file/" + sha;
    return report;
}

std::string fmt_sha(int i) {
    std::string sha = std::to_string(i);
    return std::string(64 - sha.size(), 'c') + sha;
}

class ReportCache : public ::testing::Test {
  protected:
    fs::path path() const { return dir_ / "vt-report-cache.json"; }
    VirusTotalReportCache cache() { return VirusTotalReportCache(path(), &clock_); }

    TempDir dir_;
    // 123456 µs into a second, so the fraction shows.
    support::VirtualClock clock_{std::chrono::sys_days{std::chrono::year{2025} / 3 / 7} +
                                 std::chrono::hours{9} + std::chrono::microseconds{123456}};
};

TEST_F(ReportCache, StoresReportsInItsFileFormat) {
    auto store = cache();
    const FileReport report = sample_report(SHA_A, true);
    const std::string checked_at = store.put(report, "warning");
    EXPECT_EQ(checked_at, support::iso_local(clock_.now()));
    EXPECT_NE(checked_at.find(".123456"), std::string::npos) << checked_at;

    const std::string expected = "{\n  \"" + SHA_A +
                                 "\": {\n    \"status\": \"warning\",\n    \"checked_at\": \"" + checked_at +
                                 R"(",
    "report": {
      "sha256": ")" + SHA_A + R"(",
      "file_name": "Werkzeug – Setup.exe",
      "last_analysis_date": 1700000000,
      "stats": {
        "malicious": 1,
        "undetected": 1
      },
      "engines": [
        {
          "engine": "Microsoft",
          "category": "malicious",
          "result": "Trojan:Win32/Wacatac.B!ml",
          "method": "blacklist",
          "version": "1.1",
          "update": "20250301"
        },
        {
          "engine": "Avast",
          "category": "undetected",
          "result": "",
          "method": "blacklist",
          "version": "23.9",
          "update": "20250301"
        }
      ],
      "permalink": "https://example.invalid/gui/file/)" +
                                 SHA_A + R"("
    }
  }
}
)";
    EXPECT_EQ(read_file(path()), expected);
    EXPECT_FALSE(fs::exists(dir_ / "vt-report-cache.json.tmp"));

    // The writing object and a fresh one read the same.
    auto fresh = cache();
    for (VirusTotalReportCache* reader : {&store, &fresh}) {
        const auto cached = reader->get(SHA_A);
        ASSERT_TRUE(cached.has_value());
        EXPECT_EQ(cached->status, "warning");
        EXPECT_EQ(cached->checked_at, checked_at);
        EXPECT_EQ(cached->report, report);
    }
    EXPECT_EQ(store.get(SHA_B), std::nullopt);
}

TEST_F(ReportCache, StoresOnlyCleanAndWarningReportsWithAHash) {
    auto store = cache();
    for (const char* status : {"pending", "error", "unknown", "", "Clean"}) {
        EXPECT_EQ(store.put(sample_report(SHA_A, false), status), "") << status;
    }
    EXPECT_EQ(store.put(sample_report("", false), "clean"), "");
    EXPECT_EQ(store.put_unknown(""), "");
    EXPECT_FALSE(fs::exists(path()));

    // An existing file is left untouched too.
    store.put(sample_report(SHA_B, false), "clean");
    const std::string before = read_file(path());
    EXPECT_EQ(store.put(sample_report(SHA_A, false), "pending"), "");
    EXPECT_EQ(read_file(path()), before);
    EXPECT_EQ(store.get(SHA_A), std::nullopt);
}

TEST_F(ReportCache, RemembersFilesTheServiceDoesNotKnow) {
    auto store = cache();
    const std::string checked_at = store.put_unknown(SHA_A);
    EXPECT_EQ(checked_at, support::iso_local(clock_.now()));
    const auto cached = cache().get(SHA_A);
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->status, "unknown");
    EXPECT_EQ(cached->report, std::nullopt);
    EXPECT_EQ(cached->checked_at, checked_at);
    const Json saved = Json::parse(read_file(path()));
    EXPECT_EQ(saved[SHA_A].dump(),
              R"({"status":"unknown","checked_at":")" + checked_at + R"(","report":null})");
}

TEST_F(ReportCache, ASecondPutReplacesTheEntryInItsPlace) {
    auto store = cache();
    const std::string first = store.put(sample_report(SHA_A, true), "warning");
    store.put_unknown(SHA_B);
    clock_.advance(90.5);
    const std::string second = store.put(sample_report(SHA_A, false), "clean");
    EXPECT_NE(second, first);

    const auto cached = cache().get(SHA_A);
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->status, "clean");
    EXPECT_EQ(cached->checked_at, second);
    EXPECT_EQ(cached->report, sample_report(SHA_A, false));
    std::vector<std::string> order;
    const Json whole = cache()._read();
    for (const auto& [key, value] : whole.items()) {
        order.push_back(key);
    }
    EXPECT_EQ(order, (std::vector<std::string>{SHA_A, SHA_B}));
}

TEST_F(ReportCache, OnlyCompleteEntriesAreReturned) {
    const Json report = sample_report(SHA_A, false).as_dict();
    struct Case {
        Json entry;
        bool returned;
    };
    const Case cases[] = {
        {{{"status", "clean"}, {"checked_at", "2025-03-07T09:00:00+01:00"}, {"report", report}}, true},
        {{{"status", "clean"}, {"checked_at", "2025-03-07T09:00:00+01:00"}, {"report", nullptr}}, false},
        {{{"status", "warning"}, {"checked_at", "2025-03-07T09:00:00+01:00"}}, false},
        {{{"status", "clean"}, {"checked_at", "2025-03-07T09:00:00+01:00"}, {"report", Json::object()}},
         false},
        {{{"status", "clean"}, {"checked_at", "2025-03-07T09:00:00+01:00"}, {"report", "Bericht"}}, false},
        {{{"status", "clean"}, {"checked_at", ""}, {"report", report}}, false},
        {{{"status", "clean"}, {"report", report}}, false},
        {{{"status", "pending"}, {"checked_at", "2025-03-07T09:00:00+01:00"}, {"report", report}}, false},
        {{{"checked_at", "2025-03-07T09:00:00+01:00"}, {"report", report}}, false},
        {{{"status", "unknown"}, {"checked_at", "2025-03-07T09:00:00+01:00"}}, true},
        {"clean", false},
        {Json::array({"clean"}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.dump());
        support::write_json_file(path(), Json{{SHA_A, c.entry}});
        EXPECT_EQ(cache().get(SHA_A).has_value(), c.returned);
    }
}

// Entries are read straight from the file's text where they have this program's shape, and by the generic
// reader otherwise; many at once (on several threads, from the snapshot and the journal) give the same as
// one by one.
TEST_F(ReportCache, ReadsManyEntriesAsOneByOneAndOddShapesAsTheGenericReader) {
    const std::string checked = "2025-03-07T09:00:00+01:00";
    Json odd = sample_report(SHA_A, true).as_dict();
    odd["stats"] = Json::parse(R"({"malicious": "1", "undetected": 1.7, "malicious": 2})");
    odd["file_name"] = 12;
    odd["engines"].push_back("kein Objekt");
    Json file = Json::object();
    std::vector<std::string> hashes;
    for (int i = 0; i < 300; ++i) {
        const std::string sha = fmt_sha(i);
        hashes.push_back(sha);
        if (i % 7 == 3) {
            file[sha] = Json{{"status", "warning"}, {"checked_at", checked}, {"report", odd}};
        } else if (i % 11 == 5) {
            file[sha] = Json{{"status", "unknown"}, {"checked_at", checked}, {"report", nullptr}};
        } else if (i % 13 != 0) {  // every 13th is missing
            file[sha] = Json{{"status", i % 2 ? "clean" : "warning"},
                             {"checked_at", checked},
                             {"report", sample_report(sha, i % 2 == 0).as_dict()}};
        }
    }
    support::write_json_file(path(), file);
    VirusTotalReportCache reader = cache();
    reader.put(sample_report(hashes[1], true), "warning");  // now in the journal
    hashes.push_back(std::string(64, 'f'));                 // unknown to the cache

    const auto many = reader.get_many(hashes, 4);
    ASSERT_EQ(many.size(), hashes.size());
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        SCOPED_TRACE(i);
        const auto one = cache().get(hashes[i]);
        ASSERT_EQ(many[i].has_value(), one.has_value());
        if (one) {
            EXPECT_EQ(many[i]->report, one->report);
            EXPECT_EQ(many[i]->status, one->status);
            EXPECT_EQ(many[i]->checked_at, one->checked_at);
        }
    }
    EXPECT_EQ(many[3]->report, report_from_saved(Json::parse(odd.dump())));
    EXPECT_EQ(many[1]->status, "warning");
    EXPECT_FALSE(many[13].has_value());
    EXPECT_FALSE(many.back().has_value());
}

// Reading the index ahead is left off at a stop request (a run that stops while it hashes): the file is
// neither taken for damaged nor half indexed, and the next question reads it as usual.
TEST_F(ReportCache, AnIndexReadAheadThatIsStoppedLeavesTheFileAsItWas) {
    support::write_json_file(path(), Json{{SHA_A, Json{{"status", "clean"},
                                                       {"checked_at", "2025-03-07T09:00:00+01:00"},
                                                       {"report", sample_report(SHA_A, false).as_dict()}}}});
    const std::string before = read_file(path());
    std::stop_source stopped;
    stopped.request_stop();
    VirusTotalReportCache reader = cache();
    reader.prepare(stopped.get_token());
    EXPECT_EQ(read_file(path()), before);
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
        EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos) << entry.path();
    }
    ASSERT_TRUE(reader.get(SHA_A).has_value());
    EXPECT_EQ(reader.get(SHA_A)->report, sample_report(SHA_A, false));
    reader.prepare();
    EXPECT_TRUE(reader.get(SHA_A).has_value());
}

TEST_F(ReportCache, DamagedOrForeignFilesReadAsEmptyAndAreReplaced) {
    for (const char* text : {"[1, 2]", "{kaputt", "\"Text\"", "null", ""}) {
        SCOPED_TRACE(text);
        write_file(path(), text);
        auto store = cache();
        EXPECT_EQ(store._read(), Json::object());
        EXPECT_EQ(store.get(SHA_A), std::nullopt);
        store.put_unknown(SHA_B);
        const Json saved = Json::parse(read_file(path()));
        ASSERT_TRUE(saved.is_object());
        EXPECT_EQ(saved.size(), 1u);
        EXPECT_TRUE(saved.contains(SHA_B));
    }
    fs::remove(path());
    EXPECT_EQ(cache()._read(), Json::object());
}

// A damaged file is set aside as a damaged copy; the answers of its journal are not lost with it.
TEST_F(ReportCache, ADamagedFileIsSetAsideAndItsJournalsAnswersAreKept) {
    // Damaged in the middle, where the journal's name of its snapshot (size, start and end) does not look.
    const std::string padding(300000, 'p');
    write_file(
        path(),
        "{\"" + SHA_B +
            R"(": {"status": "unknown", "checked_at": "2025-03-01T08:00:00+01:00", "report": null, "x": ")" +
            padding + "\"}}\n");
    auto store = cache();
    store.put(sample_report(SHA_A, true), "warning");  // into the journal
    ASSERT_TRUE(fs::exists(dir_ / "vt-report-cache.json.journal"));
    std::string text = read_file(path());
    text[text.size() / 2] = '\x01';
    write_file(path(), text);

    auto after = cache();
    const auto kept = after.get(SHA_A);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->report, sample_report(SHA_A, true));
    EXPECT_FALSE(after.get(SHA_B).has_value());
    EXPECT_TRUE(after.get(SHA_A).has_value());
    int copies = 0;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
        copies += entry.path().filename().string().rfind("vt-report-cache.json.damaged-", 0) == 0;
    }
    EXPECT_EQ(copies, 1);
    EXPECT_FALSE(fs::exists(dir_ / "vt-report-cache.json.journal"));
    const Json saved = Json::parse(read_file(path()));
    EXPECT_TRUE(saved.contains(SHA_A));
    EXPECT_TRUE(cache().get(SHA_A).has_value());
}

TEST_F(ReportCache, ARepeatedHashKeepsItsFirstPlaceAndItsLastEntry) {
    write_file(path(),
               "{\"" + SHA_A +
                   R"(": {"status": "unknown", "checked_at": "2025-03-01T08:00:00+01:00", "report": null},
 ")" + SHA_B + R"(": {"status": "unknown", "checked_at": "2025-03-02T08:00:00+01:00", "report": null},
 ")" + SHA_A + R"(": {"status": "unknown", "checked_at": "2025-03-03T08:00:00+01:00", "report": null}})");
    auto store = cache();
    ASSERT_TRUE(store.get(SHA_A).has_value());
    EXPECT_EQ(store.get(SHA_A)->checked_at, "2025-03-03T08:00:00+01:00");
    const Json whole = store._read();
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole.begin().key(), SHA_A);
    EXPECT_EQ(whole.dump(), Json::parse(read_file(path())).dump());
}

TEST_F(ReportCache, ReadsTheFileAgainWhenItChangedBehindItsBack) {
    auto store = cache();
    store.put(sample_report(SHA_A, false), "clean");
    ASSERT_TRUE(store.get(SHA_A).has_value());
    ASSERT_EQ(store.get(SHA_B), std::nullopt);

    // Another writer stores an answer (into the journal beside the file).
    cache().put_unknown(SHA_B);
    ASSERT_TRUE(store.get(SHA_B).has_value());
    EXPECT_EQ(store.get(SHA_B)->status, "unknown");

    // An editor rewrites the file in place with the same length: only the time stamps tell.
    const std::string text = read_file(path());
    const auto modified = fs::last_write_time(path());
    std::string edited = text;
    const auto at = edited.find("\"clean\"");
    ASSERT_NE(at, std::string::npos);
    edited.replace(at, 7, "\"error\"");
    ASSERT_EQ(edited.size(), text.size());
    {
        std::fstream out(path(), std::ios::in | std::ios::out | std::ios::binary);
        out.write(edited.data(), static_cast<std::streamsize>(edited.size()));
    }
    fs::last_write_time(path(), modified + std::chrono::seconds(1));
    EXPECT_EQ(store.get(SHA_A), std::nullopt);
    // The journal named the file as it was before the edit, so it no longer applies.
    EXPECT_EQ(store.get(SHA_B), std::nullopt);
    store.put_unknown(SHA_B);
    EXPECT_TRUE(store.get(SHA_B).has_value());

    // Copies and moved-to objects read the same file.
    VirusTotalReportCache copy = store;
    EXPECT_TRUE(copy.get(SHA_B).has_value());
    VirusTotalReportCache moved = std::move(copy);
    EXPECT_TRUE(moved.get(SHA_B).has_value());

    // Removed: nothing is known any more; and the next put starts a new file.
    fs::remove(path());
    EXPECT_EQ(store.get(SHA_A), std::nullopt);
    store.put_unknown(SHA_B);
    EXPECT_EQ(cache()._read().size(), 1u);
}

TEST_F(ReportCache, LivesInTheDataFolderByDefault) {
    mcd::testing::EnvGuard env;
    env.set("MCD_DATA_DIR", (dir_ / "neu" / "daten").string());
    VirusTotalReportCache store;
    EXPECT_EQ(store.path(), dir_ / "neu" / "daten" / "vt-report-cache.json");
    EXPECT_TRUE(fs::is_directory(dir_ / "neu" / "daten"));
    EXPECT_FALSE(store.put_unknown(SHA_A).empty());
    EXPECT_TRUE(fs::exists(store.path()));
}

}  // namespace
}  // namespace mcd::core

namespace mcd::core {
namespace {

FileReport report_with_engines(int n) {
    FileReport report = sample_report(std::string(60, 'c') + std::to_string(1000 + n), n % 3 == 0);
    for (int e = 0; e < 70; ++e) {
        report.engines.push_back({"Engine " + std::to_string(e), "undetected", "", "blacklist",
                                  "1.0." + std::to_string(e), "20261210"});
    }
    return report;
}

TEST_F(ReportCache, AnswersGoToAJournalThatIsFoldedIntoTheFileAsItGrows) {
    auto store = cache();
    const fs::path journal = dir_ / "vt-report-cache.json.journal";
    std::vector<std::string> order;
    int folds = 0;
    for (int n = 0; n < 60; ++n) {
        const FileReport report = report_with_engines(n);
        const auto before = fs::exists(path()) ? fs::file_size(path()) : 0;
        store.put(report, n % 3 == 0 ? "warning" : "clean");
        order.push_back(report.sha256);
        const auto journal_size = fs::exists(journal) ? fs::file_size(journal) : 0;
        EXPECT_LE(journal_size, fs::file_size(path()));
        if (fs::file_size(path()) != before) {
            ++folds;
        }
    }
    EXPECT_GE(folds, 3);
    EXPECT_LE(folds, 12);

    // Another object (another process) sees every answer in the order of first storing.
    auto fresh = cache();
    std::vector<std::string> keys;
    const Json all = fresh._read();
    for (const auto& [key, value] : all.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, order);
    EXPECT_EQ(fresh.get(order[7])->report, report_with_engines(7));

    // A reader that knows the file picks up answers appended since.
    store.put_unknown(SHA_B);
    ASSERT_TRUE(fresh.get(SHA_B).has_value());
    EXPECT_EQ(fresh.get(SHA_B)->status, "unknown");
}

// Folding writes the same bytes as the whole map written at once, keeps the order of first storing, and
// does nothing when the journal holds no answer.
TEST_F(ReportCache, FoldingTheJournalLeavesOneFileInTheWholeFormat) {
    auto store = cache();
    for (int n = 0; n < 5; ++n) {
        store.put(report_with_engines(n), n % 3 == 0 ? "warning" : "clean");
    }
    store.put_unknown(SHA_A);
    store.put(report_with_engines(1), "warning");  // replaces an entry of the snapshot, in its place
    const fs::path journal = dir_ / "vt-report-cache.json.journal";
    ASSERT_TRUE(fs::exists(journal));
    const Json before = cache()._read();
    ASSERT_EQ(before.size(), 6u);

    EXPECT_TRUE(store.fold_journal());
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_EQ(read_file(path()), support::dump_json(before) + "\n");
    EXPECT_EQ(cache()._read(), before);
    EXPECT_EQ(store.get(report_with_engines(1).sha256)->status, "warning");
    EXPECT_EQ(store.get(report_with_engines(4).sha256)->report, report_with_engines(4));

    // Nothing to fold: the file stays as it is.
    const auto modified = fs::last_write_time(path());
    const std::string text = read_file(path());
    clock_.advance(5);
    EXPECT_TRUE(cache().fold_journal());
    EXPECT_TRUE(store.fold_journal());
    EXPECT_EQ(read_file(path()), text);
    EXPECT_EQ(fs::last_write_time(path()), modified);
}

// Files written in another layout (one line, other indentation, other member order) read the same and
// stay readable when answers are added and folded in.
TEST_F(ReportCache, FilesOfAnotherLayoutAreReadAndKeptReadable) {
    const Json report = sample_report(SHA_A, true).as_dict();
    Json old = Json::object();
    old[SHA_A] = Json{{"report", report}, {"checked_at", "2025-03-01T08:00:00+01:00"}, {"status", "warning"}};
    old[SHA_B] =
        Json{{"status", "unknown"}, {"checked_at", "2025-03-02T08:00:00+01:00"}, {"report", nullptr}};
    for (const std::string& text : {old.dump(), old.dump(4), old.dump(1, '\t') + "\n\n"}) {
        SCOPED_TRACE(text.substr(0, 40));
        write_file(path(), text);
        auto store = cache();
        ASSERT_TRUE(store.get(SHA_A).has_value());
        EXPECT_EQ(store.get(SHA_A)->report, sample_report(SHA_A, true));
        EXPECT_EQ(store.get(SHA_B)->status, "unknown");
        const std::string sha_c(64, 'c');
        store.put_unknown(sha_c);
        EXPECT_TRUE(store.fold_journal());
        const Json saved = Json::parse(read_file(path()));
        ASSERT_EQ(saved.size(), 3u);
        EXPECT_EQ(saved[SHA_A], old[SHA_A]);
        EXPECT_EQ(saved[SHA_B], old[SHA_B]);
        EXPECT_EQ(cache().get(sha_c)->status, "unknown");
    }
}

TEST_F(ReportCache, AKillWhileAnAnswerIsWrittenLosesOnlyThatAnswer) {
    auto store = cache();
    for (int n = 0; n < 4; ++n) {  // the fourth answer goes into a new journal
        store.put(report_with_engines(n), "clean");
    }
    const fs::path journal = dir_ / "vt-report-cache.json.journal";
    ASSERT_TRUE(fs::exists(journal));
    const std::string lines = read_file(journal);
    const Json before = store._read();
    store.put_unknown(SHA_A);
    const std::string with_last = read_file(journal);
    ASSERT_GT(with_last.size(), lines.size());
    write_file(journal, with_last.substr(0, with_last.size() - 10));

    auto after = cache();
    EXPECT_EQ(after.get(SHA_A), std::nullopt);
    const std::size_t known = after._read().size();
    EXPECT_EQ(after._read(), before);
    // The next answer is written after the last whole line, not glued to the torn one.
    after.put_unknown(SHA_B);
    EXPECT_EQ(cache()._read().size(), known + 1);
    EXPECT_TRUE(cache().get(SHA_B).has_value());

    // A journal left beside a file that was rewritten since is not applied to it.
    write_file(path(), "{}\n");
    EXPECT_TRUE(cache()._read().empty());
}

}  // namespace
}  // namespace mcd::core
