#include "gui/rows/result_rows.h"

#include <gtest/gtest.h>

#include "gui/rows/descriptions.h"
#include "rows/record_builders.h"

namespace mcd::gui {
namespace {

using testing::folder_record;
using testing::report_of;
using testing::website_record;

core::FileReport six_detections() {
    return report_of({{"Zillya", "malicious", "Trojan.Gen"},
                      {"bkav", "malicious", "W32.AIDetectMalware"},
                      {"Avast", "suspicious", ""},
                      {"Lionic", "undetected", ""},
                      {"Elastic", "malicious", "malicious (high confidence)"},
                      {"Cylance", "malicious", "Unsafe"},
                      {"DeepInstinct", "malicious", "MALICIOUS"}});
}

TEST(FindingsSummary, FourEnginesByNameThenTheRestCounted) {
    const core::FileReport report = six_detections();
    EXPECT_EQ(_website_warning_summary(report, report.detection_count()),
              "Avast: Verdächtig; bkav: W32.AIDetectMalware; Cylance: Unsafe; DeepInstinct: MALICIOUS; "
              "… und 2 weitere");
    EXPECT_EQ(_website_warning_summary(std::nullopt, 3), "");
    EXPECT_EQ(_website_warning_summary(report, 0), "");
    const core::FileReport one = report_of({{"Bkav", "malicious", ""}, {"Avira", "undetected", ""}});
    EXPECT_EQ(_website_warning_summary(one, 1), "Bkav: Fund");
}

TEST(ReportRows, EngineRowsInReportOrderWithPlaceholders) {
    ResultState state;
    EXPECT_TRUE(report_rows(state).empty());
    state.report = six_detections();
    state.report->engines[3].version = "";
    state.report->engines[3].update = "";
    const RowList all = report_rows(state);
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[0].at("engine"), "Zillya");
    EXPECT_EQ(all[3].at("result"), "Keine Erkennung");
    EXPECT_EQ(all[3].at("version"), "–");
    EXPECT_EQ(all[3].at("update"), "–");
    state.report->engines[0].update = "20261210";
    EXPECT_EQ(report_rows(state)[0].at("update"), "10.12.2026");
    EXPECT_EQ(all[3].at("category"), "undetected");
    EXPECT_EQ(all[3].at("category_de"), "Sauber");
    EXPECT_EQ(all[2].at("status"), "Verdächtig");
    const RowList detections = report_rows(state, true);
    ASSERT_EQ(detections.size(), 6u);
    for (const RowMap& row : detections) {
        EXPECT_NE(row.at("engine"), "Lionic");
    }
}

TEST(FolderRows, ValuesOfOneRecord) {
    ResultState state;
    state.selected_folder = "/projekt";
    core::FolderFileResult record = folder_record(
        "/projekt/bin/werkzeug.exe", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
        "warning", six_detections());
    record.paths.push_back("/projekt/kopie/werkzeug.exe");
    record.uploaded = true;
    state.folder_records = {record};
    const RowMap row = folder_result_rows(state).at(0);
    EXPECT_EQ(row.at("status"), record.status_label());
    EXPECT_EQ(row.at("file"), "werkzeug.exe");
    EXPECT_EQ(row.at("path"), "bin/werkzeug.exe");
    EXPECT_EQ(row.at("paths"), "2");
    EXPECT_EQ(row.at("warnings"), "6");
    EXPECT_EQ(row.at("engines"), "7");
    EXPECT_EQ(row.at("uploaded"), "Ja");
    EXPECT_EQ(row.at("signature"), "Nicht signiert");
    EXPECT_EQ(row.at("sha256"), "0123456789abcdef…");
    EXPECT_EQ(row.at("sha256_full"), record.sha256());
    EXPECT_EQ(row.at("category"), "malicious");
    EXPECT_NE(row.at("findings").find("… und 2 weitere"), std::string::npos);
}

TEST(FolderRows, PathCategoryFindingsAndFilterByStatus) {
    ResultState state;
    state.selected_folder = "/projekt";
    state.folder_records = {
        folder_record("/anderswo/a.exe", "a1", "error"),
        folder_record("/projekt/b.exe", "b1", "clean", report_of({{"X", "undetected", ""}})),
        folder_record("/projekt/c.exe", "c1", "unknown"), folder_record("/projekt/d.exe", "d1", "pending"),
        folder_record("/projekt/e.exe", "e1", "uploaded")};
    const RowList rows = folder_result_rows(state);
    ASSERT_EQ(rows.size(), 5u);
    struct Expected {
        std::string file, path, category, findings, engines;
    };
    // error, uploaded, unknown, clean, pending: the status ranks.
    const std::vector<Expected> expected = {
        {"a.exe", "/anderswo/a.exe", "suspicious", "–", "0"},
        {"e.exe", "e.exe", "clean", "–", "0"},
        {"c.exe", "c.exe", "clean", "–", "0"},
        {"b.exe", "b.exe", "clean", "–", "1"},
        {"d.exe", "d.exe", "clean", "–", "0"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rows[i].at("file"), expected[i].file);
        EXPECT_EQ(rows[i].at("path"), expected[i].path);
        EXPECT_EQ(rows[i].at("category"), expected[i].category);
        EXPECT_EQ(rows[i].at("findings"), expected[i].findings);
        EXPECT_EQ(rows[i].at("engines"), expected[i].engines);
    }
    const RowList pending = folder_result_rows(state, {.only_pending_uploads = true});
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].at("file"), "c.exe");

    state.selected_folder.reset();
    EXPECT_EQ(folder_result_rows(state).at(1).at("path"), "/projekt/e.exe");
}

TEST(FolderRows, PathRelativeToTheSelectedFolderOnlyWhenBelowIt) {
    struct Case {
        std::string folder, path, shown;
    };
    const std::vector<Case> cases = {
        {"/projekt", "/projekt/bin/a.exe", "bin/a.exe"},
        {"/projekt/", "/projekt/bin/a.exe", "bin/a.exe"},
        {"/projekt", "/projekt-alt/a.exe", "/projekt-alt/a.exe"},
        {"/projekt", "/projekt/x/../../b.exe", "/projekt/x/../../b.exe"},
        {"/projekt", "/projekt/x/../b.exe", "b.exe"},
        {"/projekt/./bin", "/projekt/bin//a.exe", "a.exe"},
        {"/projekt", "/projekt/..", "/projekt/.."},
        {"/projekt", "/anders/a.exe", "/anders/a.exe"},
    };
    for (const Case& c : cases) {
        ResultState state;
        state.selected_folder = c.folder;
        state.folder_records = {folder_record(c.path, "1", "clean")};
        EXPECT_EQ(folder_result_rows(state).at(0).at("path"), c.shown) << c.folder << " " << c.path;
    }
}

TEST(FolderRows, OrderByRankThenDetectionsThenPathIgnoringCase) {
    ResultState state;
    state.folder_records = {
        folder_record("/p/b.exe", "1", "warning", report_of({{"A", "malicious", "x"}})),
        folder_record("/p/Z.exe", "2", "clean"),
        folder_record("/p/a.exe", "3", "warning", report_of({{"A", "malicious", "x"}})),
        folder_record("/p/c.exe", "4", "warning",
                      report_of({{"A", "malicious", "x"}, {"B", "malicious", "y"}})),
        folder_record("/p/y.exe", "5", "clean"),
        folder_record("/p/q.exe", "6", "pending"),
    };
    std::vector<std::string> files;
    for (const RowMap& row : folder_result_rows(state)) {
        files.push_back(row.at("file"));
    }
    EXPECT_EQ(files, (std::vector<std::string>{"c.exe", "a.exe", "b.exe", "y.exe", "Z.exe", "q.exe"}));
}

TEST(WebsiteRows, IdentityFindingsByStatusAndOrder) {
    ResultState state;
    const core::FileReport flagged = six_detections();
    state.website_records = {
        website_record("https://example.org/dl/kaputt.exe", "", "error"),
        website_record("https://example.org/dl/neu.exe", "n1", "uploaded"),
        website_record("https://example.org/dl/sauber.exe", "s1", "clean",
                       report_of({{"A", "undetected", ""}})),
        website_record("https://example.org/dl/flagged.exe", "f1", "warning", flagged),
        website_record("https://example.org/dl/leer.exe", "l1", "warning", report_of({})),
        website_record("https://example.org/dl/fremd.exe", "u1", "unknown"),
        website_record("https://example.org/dl/wartet.exe", "w1", "pending"),
    };
    const RowList rows = website_result_rows(state);
    struct Expected {
        std::string file, findings, category, identity, status_raw;
    };
    const std::vector<Expected> expected = {
        {"flagged.exe", _website_warning_summary(flagged, 6), "malicious", "f1", "warning"},
        {"leer.exe", "Befund – Doppelklick öffnet VT-Bericht", "malicious", "l1", "warning"},
        {"kaputt.exe", "Kein Bericht", "suspicious", "https://example.org/dl/kaputt.exe", "error"},
        {"neu.exe", "Wird geprüft", "clean", "n1", "uploaded"},
        {"fremd.exe", "Kein Bericht", "clean", "u1", "unknown"},
        {"sauber.exe", "Kein Befund", "clean", "s1", "clean"},
        {"wartet.exe", "Wird geprüft", "clean", "w1", "pending"},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rows[i].at("file"), expected[i].file);
        EXPECT_EQ(rows[i].at("findings"), expected[i].findings) << expected[i].file;
        EXPECT_EQ(rows[i].at("category"), expected[i].category) << expected[i].file;
        EXPECT_EQ(rows[i].at("sha256"), expected[i].identity);
        EXPECT_EQ(rows[i].at("sha256_full"), expected[i].identity);
        EXPECT_EQ(rows[i].at("status_raw"), expected[i].status_raw);
    }
    EXPECT_EQ(rows[0].at("report_url"), flagged.permalink);
    EXPECT_EQ(rows[2].at("report_url"), "");
    EXPECT_EQ(rows[0].at("source_url"), "https://example.org/dl/flagged.exe");
}

TEST(Descriptions, EveryTableColumnOfTheBuildersHasOne) {
    ResultState state;
    state.report = six_detections();
    state.folder_records = {folder_record("/p/a.exe", "1", "clean")};
    state.website_records = {website_record("https://example.org/a.exe", "1", "clean")};
    for (const char* key : {"engine", "result", "category_de", "version", "update", "status"}) {
        EXPECT_TRUE(report_rows(state).at(0).count(key) == 1 && TABLE_DESCRIPTIONS.count(key) == 1) << key;
    }
    for (const auto& [key, text] : FOLDER_TABLE_DESCRIPTIONS) {
        EXPECT_EQ(folder_result_rows(state).at(0).count(key), 1u) << key;
        EXPECT_FALSE(text.empty());
    }
    for (const auto& [key, text] : WEBSITE_TABLE_DESCRIPTIONS) {
        EXPECT_EQ(website_result_rows(state).at(0).count(key), 1u) << key;
    }
}

// Whatever changes a folder row's cells changes its fingerprint, so the row cache never keeps a stale
// column; facts the row does not show leave the fingerprint alone.
TEST(FolderRowFingerprint, FollowsEveryShownCell) {
    const std::optional<std::filesystem::path> folder = std::filesystem::path("/p");
    const core::FolderFileResult base =
        folder_record("/p/sub/a.exe", std::string(64, 'c'), "warning", six_detections());
    using Change = void (*)(core::FolderFileResult&);
    const std::pair<const char*, Change> shown[] = {
        {"status", [](core::FolderFileResult& r) { r.status = core::RecordStatus::error; }},
        {"path", [](core::FolderFileResult& r) { r.local_file.path = "/p/other/a.exe"; }},
        {"paths", [](core::FolderFileResult& r) { r.paths.push_back("/p/copy/a.exe"); }},
        {"uploaded", [](core::FolderFileResult& r) { r.uploaded = true; }},
        {"signature", [](core::FolderFileResult& r) { r.local_file.signature_status = "Signiert"; }},
        {"sha", [](core::FolderFileResult& r) { r.local_file.sha256 = std::string(64, 'd'); }},
        {"report", [](core::FolderFileResult& r) { r.report->engines.pop_back(); }},
        {"findings", [](core::FolderFileResult& r) { r.report->engines[2].result = "Heur.Other"; }},
        {"no report", [](core::FolderFileResult& r) { r.report.reset(); }},
    };
    const std::string before = folder_row_fingerprint(base, folder);
    for (const auto& [name, change] : shown) {
        SCOPED_TRACE(name);
        core::FolderFileResult changed = base;
        change(changed);
        ASSERT_NE(folder_result_row(changed, folder), folder_result_row(base, folder));
        EXPECT_NE(folder_row_fingerprint(changed, folder), before);
    }
    core::FolderFileResult unshown = base;
    unshown.last_checked_at = "2027-01-02T10:00:00Z";
    unshown.analysis_id = "an-1";
    EXPECT_EQ(folder_row_fingerprint(unshown, folder), before);
}

}  // namespace
}  // namespace mcd::gui
