#include "core/folder_workflow/saved_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/support/json_file.h"

namespace mcd::core {
namespace {

// A record as this program saves it, with a report of two engines.
FolderFileResult sample_record() {
    FolderFileResult record;
    record.local_file.path = "/daten/Projekt/bin/Werkzeug – Setup.exe";
    record.local_file.sha256 = std::string(64, 'a');
    record.local_file.size = 1048576;
    record.local_file.signature_status = "Gültig";
    record.local_file.signer = "Tidewright Software GmbH";
    record.paths = {record.local_file.path, "/daten/Projekt/alt/Setup.exe"};
    record.status = "warning";
    FileReport report;
    report.sha256 = record.local_file.sha256;
    report.file_name = "setup.exe";
    report.last_analysis_date = 1700000000;
    report.stats = {{"malicious", 1}, {"undetected", 1}};
    report.engines = {{"Microsoft", "malicious", "Trojan:Win32/Wacatac.B!ml", "blacklist", "1.1", "20250301"},
                      {"Avast", "undetected", "", "blacklist", "23.9", "20250301"}};
    report.permalink = "https://example.invalid/gui/file/" + report.sha256;
    record.report = report;
    record.last_checked_at = "2026-12-01T10:00:00.123456+01:00";
    return record;
}

// The direct reader must give exactly what the generic one gives, whatever the text holds: its own
// shapes, and values of other types, repeated names and numbers simdjson refuses, where it hands over.
TEST(SavedRecordText, ReadsEveryTextAsTheGenericReaderDoes) {
    const std::string own = support::dump_json(sample_record().as_dict());
    const std::string engines =
        R"("engines": [{"engine": "A", "category": "malicious", "result": "x", "method": "m", "version": "1",
           "update": "2"}, 5, "text", {"engine": 7, "category": true}, {"engine": "B", "engine": "C"}])";
    const std::vector<std::string> texts = {
        own,
        support::dump_json(sample_record().as_dict(), support::JsonLayout::one_line),
        "{}",
        "[1, 2]",
        "\"Text\"",
        "null",
        R"({"status": "", "report": null, "paths": "x", "local_file": "x"})",
        R"({"status": "clean", "status": "warning"})",
        R"({"status": 5, "error": 1.5, "analysis_id": true, "skip_reason": false, "last_checked_at": [1]})",
        R"({"uploaded": 1, "paths": ["a", "", 5, null, true, "b"]})",
        R"({"uploaded": true, "paths": [], "report": {}})",
        R"({"report": "Bericht"})",
        R"({"report": {"sha256": "s", "stats": {"a": " 7 ", "b": "x", "c": 1.9, "d": true, "e": 1e30,
            "f": 18446744073709551615, "g": -3, "h": null, "i": "-12"}}})",
        R"({"report": {"stats": {"a": 1, "a": 2}}})",
        R"({"report": {"last_analysis_date": "170"}})",
        R"({"report": {"last_analysis_date": 1.5e300}})",
        R"({"report": {"last_analysis_date": null, "file_name": "\u00e4\ud83d\ude00 \"q\" \\"}})",
        R"({"report": {"last_analysis_date": 18446744073709551615, "permalink": 3}})",
        R"({"report": {"sha256": "s", )" + engines + "}}",
        R"({"local_file": {"path": "a", "size": -5, "signature_status": "", "signer": null}})",
        R"({"local_file": {"size": 2.7, "sha256": "s"}})",
        R"({"local_file": {"size": "12", "path": 4}})",
        R"({"local_file": {"size": 18446744073709551615}, "local_file": {"size": 1}})",
        R"({"report": {"last_analysis_date": 123456789012345678901234567890}})",
        R"({"local_file": {"size": 123456789012345678901234567890}})",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const auto direct = folder_record_from_text(text);
        ASSERT_TRUE(direct.has_value());
        EXPECT_EQ(*direct, FolderFileResult::from_dict(Json::parse(text)));
    }
    EXPECT_EQ(*folder_record_from_text(own), sample_record());
    for (const char* text : {"", "{", R"({"status": "clean",})", "{\"error\": \"\xff\"}"}) {
        EXPECT_FALSE(folder_record_from_text(text).has_value()) << text;
    }
}

}  // namespace
}  // namespace mcd::core
