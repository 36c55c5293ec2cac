#include "core/vendor/case_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "core/support/time_text.h"
#include "support/test_support.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;
using mcd::testing::read_file;
using mcd::testing::TempDir;
using mcd::testing::write_file;

const std::string SHA = "6c18dcce4f8c437979598748a7694c2c5a18580a0338136ff15e2de55e10b077";

AutomaticRunResult needs_upload_result(const fs::path& path) {
    AutomaticRunResult result;
    result.status = "needs_upload";
    result.local_file = LocalFileInfo{path, SHA, 2048, "Nicht verfügbar", ""};
    result.message =
        "Die Datei ist VirusTotal noch nicht bekannt. Für einen Upload ist eine Bestätigung nötig.";
    return result;
}

AutomaticRunResult completed_result(const fs::path& path) {
    AutomaticRunResult result;
    result.status = "completed";
    result.local_file = LocalFileInfo{path, SHA, 2048, "Nicht verfügbar", ""};
    FileReport report;
    report.sha256 = SHA;
    report.file_name = "flagged-tool.exe";
    report.last_analysis_date = 1700000000;
    report.stats = {{"malicious", 1}, {"undetected", 1}};
    report.engines = {{"Microsoft", "malicious", "Trojan:Win32/Wacatac.B!ml", "blacklist", "1.1", "20250301"},
                      {"Avast", "undetected", "", "blacklist", "23.9", "20250301"}};
    report.permalink = "https://example.invalid/gui/file/" + SHA;
    result.report = report;
    result.analysis_id = "an-1";
    result.uploaded = true;
    result.message = "Automatiklauf abgeschlossen: 1 von 2 Engines melden einen Fund.";
    return result;
}

class CaseStoreTest : public ::testing::Test {
  protected:
    // 2025-03-07 13:05:09.250000 UTC
    support::VirtualClock clock{support::from_unix_seconds(1741352709) + std::chrono::milliseconds(250)};
    TempDir dir;
};

TEST_F(CaseStoreTest, FirstRunCreatesTheCaseAndLaterRunsAppendUnderTheFirstHeader) {
    CaseStore store(dir / "cases", &clock);
    const fs::path first_path = dir / "Ordner Ä" / "flagged-tool.exe";
    const fs::path written = store.append_run(needs_upload_result(first_path));
    EXPECT_EQ(written, dir / "cases" / (SHA + ".json"));

    clock.set_now(support::from_unix_seconds(1741352800));
    store.append_run(completed_result(dir / "elsewhere" / "renamed.exe"));

    const std::string text = read_file(written);
    EXPECT_NE(text.back(), '\n');
    const Json expected = Json::parse(R"({
      "schema": "tidewright.false-positive-case.v1",
      "sha256": ")" + SHA + R"(",
      "file_name": "flagged-tool.exe",
      "file_path": ")" + first_path.string() +
                                      R"(",
      "runs": [
        {"timestamp_utc": "2025-03-07T13:05:09.250000+00:00", "status": "needs_upload",
         "message": "Die Datei ist VirusTotal noch nicht bekannt. Für einen Upload ist eine Bestätigung nötig.",
         "analysis_id": "", "uploaded": false,
         "local_file": {"size": 2048, "signature_status": "Nicht verfügbar", "signer": ""},
         "report": null},
        {"timestamp_utc": "2025-03-07T13:06:40+00:00", "status": "completed",
         "message": "Automatiklauf abgeschlossen: 1 von 2 Engines melden einen Fund.",
         "analysis_id": "an-1", "uploaded": true,
         "local_file": {"size": 2048, "signature_status": "Nicht verfügbar", "signer": ""},
         "report": {"sha256": ")" + SHA +
                                      R"(", "file_name": "flagged-tool.exe", "last_analysis_date": 1700000000,
                    "stats": {"malicious": 1, "undetected": 1},
                    "engines": [
                      {"engine": "Microsoft", "category": "malicious", "result": "Trojan:Win32/Wacatac.B!ml",
                       "method": "blacklist", "version": "1.1", "update": "20250301"},
                      {"engine": "Avast", "category": "undetected", "result": "", "method": "blacklist",
                       "version": "23.9", "update": "20250301"}],
                    "permalink": "https://example.invalid/gui/file/)" +
                                      SHA + R"("}}
      ]
    })");
    // Parsing with ordered_json keeps the member order, so the comparison checks it too.
    EXPECT_EQ(Json::parse(text).dump(2), expected.dump(2));
    // Indented by 2, umlauts as they are.
    EXPECT_THAT(text, ::testing::StartsWith("{\n  \"schema\": \"tidewright.false-positive-case.v1\",\n"));
    EXPECT_THAT(text, ::testing::HasSubstr("\"signature_status\": \"Nicht verfügbar\""));
    EXPECT_EQ(store.load(SHA)->dump(), Json::parse(text).dump());
    EXPECT_FALSE(fs::exists(dir / "cases" / (SHA + ".tmp")));
}

TEST_F(CaseStoreTest, DamagedOrForeignCaseFilesStartANewCase) {
    CaseStore store(dir / "cases", &clock);
    const fs::path target = store.case_path(SHA);
    for (const std::string damaged : {"{\"schema\": ", "[1, 2]", "\"text\""}) {
        write_file(target, damaged);
        if (damaged.front() == '{') {
            EXPECT_FALSE(store.load(SHA).has_value());
        }
        store.append_run(needs_upload_result(dir / "tool.exe"));
        const Json loaded = *store.load(SHA);
        EXPECT_EQ(loaded["file_name"], "tool.exe") << damaged;
        EXPECT_EQ(loaded["runs"].size(), 1u) << damaged;
    }
}

TEST_F(CaseStoreTest, CaseObjectWithoutRunsGetsThemAppendedAtTheEnd) {
    CaseStore store(dir / "cases", &clock);
    write_file(store.case_path(SHA), R"({"schema": "x", "note": "von Hand"})");
    store.append_run(needs_upload_result(dir / "tool.exe"));
    const Json loaded = *store.load(SHA);
    std::vector<std::string> keys;
    for (const auto& [key, value] : loaded.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"schema", "note", "runs"}));
    EXPECT_EQ(loaded["runs"].size(), 1u);
}

TEST_F(CaseStoreTest, UpperCaseHashesNameTheLowerCaseFileAndTheFolderIsCreated) {
    CaseStore store(dir / "a" / "b", &clock);
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
    auto result = needs_upload_result(dir / "tool.exe");
    result.local_file.sha256 = "ABCDEF" + SHA.substr(6);
    EXPECT_EQ(store.append_run(result).filename(), "abcdef" + SHA.substr(6) + ".json");
    EXPECT_FALSE(store.load("missing").has_value());
}

TEST_F(CaseStoreTest, WriteFailureReachesTheCallerAsFileError) {
    CaseStore store(dir / "cases", &clock);
    fs::create_directory(store.case_path(SHA));  // a folder where the file should go
    EXPECT_THROW(store.append_run(needs_upload_result(dir / "tool.exe")), fs::filesystem_error);
}

}  // namespace
}  // namespace mcd::core
