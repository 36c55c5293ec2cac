/*
 * Checks how a service answer becomes a report, how that report is saved and read back, and which
 * German texts are shown for it. Several tests share one payload, pass it through from_api and
 * compare the fields; the saving tests send the result on through as_dict and report_from_saved.
 * Reading is tolerant on both ways in: missing, null or wrongly typed members become defaults or
 * are dropped. The date tests set the time zone first, because the expected texts hold a local
 * time.
 */
#include "core/service/models.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "core/setup/config.h"
#include "support/test_support.h"

namespace mcd::core {
namespace {

// The engine entries cover the irregular cases: a null result, a version sent as a number, a
// missing engine_name, names outside ASCII, a key that differs from the name, and an entry that is
// null altogether.
Json report_payload() {
    return Json::parse(R"({
      "data": {
        "id": "aa11",
        "attributes": {
          "meaningful_name": "setup.exe",
          "names": ["a.exe", "b.exe"],
          "last_analysis_date": 1741352709,
          "last_analysis_stats": {"malicious": 1, "undetected": 3, "odd": "x"},
          "last_analysis_results": {
            "avira": {"category": "undetected", "engine_name": "avira", "result": null},
            "Avast": {"category": "undetected", "engine_name": "Avast", "engine_version": 23},
            "zz-key": {"category": "malicious", "result": "Trojan.Gen", "method": "blacklist",
                       "engine_update": "20250301"},
            "Straße": {"category": "type-unsupported", "engine_name": "Straße"},
            "strasse2": {"category": "undetected", "engine_name": "STRASSE"},
            "null-engine": null
          }
        }
      }
    })");
}

TEST(Models, FromApiMapsFieldsAndSortsEngines) {
    const FileReport report = FileReport::from_api(report_payload());
    EXPECT_EQ(report.sha256, "aa11");
    EXPECT_EQ(report.file_name, "setup.exe");
    EXPECT_EQ(report.last_analysis_date, 1741352709);
    EXPECT_EQ(report.permalink, vt_report_base() + "/aa11");
    // Three members were sent, but "odd" holds a text that is no number and is dropped.
    ASSERT_EQ(report.stats.size(), 2u);
    EXPECT_EQ(report.stats[0], (std::pair<std::string, long long>{"malicious", 1}));
    std::vector<std::string> order;
    for (const auto& e : report.engines) {
        order.push_back(e.engine);
    }
    // The detection first (named after its key), then case-folded: "straße" and "strasse" fold equal and
    // keep their delivered order.
    EXPECT_EQ(order,
              (std::vector<std::string>{"zz-key", "Avast", "avira", "null-engine", "Straße", "STRASSE"}));
    EXPECT_EQ(report.engines[0].result, "Trojan.Gen");
    EXPECT_EQ(report.engines[0].method, "blacklist");
    EXPECT_EQ(report.engines[0].update, "20250301");
    // The version arrives as the number 23 and is kept as text.
    EXPECT_EQ(report.engines[1].version, "23");
    EXPECT_EQ(report.engines[2].result, "");
    EXPECT_EQ(report.detection_count(), 1u);
    // The null entry counts as an engine too: it is listed under its key instead of being dropped.
    EXPECT_EQ(report.engine_count(), 6u);
}

// Without a meaningful_name the name comes from the names list, where "y.exe" is preferred to the
// earlier "x"; without names the hash stands in. The hash itself falls back from the id to the
// sha256 attribute.
TEST(Models, FileNameFallbacksAndMissingResults) {
    const auto names_only = FileReport::from_api(
        Json::parse(R"({"data": {"attributes": {"sha256": "bb", "names": ["x", "y.exe"]}}})"));
    EXPECT_EQ(names_only.sha256, "bb");
    EXPECT_EQ(names_only.file_name, "y.exe");
    EXPECT_EQ(names_only.engine_count(), 0u);
    EXPECT_EQ(names_only.detection_count(), 0u);
    EXPECT_FALSE(names_only.last_analysis_date);
    const auto bare = FileReport::from_api(Json::parse(R"({"data": {"id": "cc", "attributes": null}})"));
    EXPECT_EQ(bare.file_name, "cc");
    const auto empty = FileReport::from_api(Json::parse("{}"));
    EXPECT_EQ(empty.sha256, "");
}

TEST(Models, SavedObjectRoundTripsInMemberOrder) {
    const FileReport report = FileReport::from_api(report_payload());
    const Json saved = report.as_dict();
    std::vector<std::string> members;
    for (const auto& [key, value] : saved.items()) {
        members.push_back(key);
    }
    EXPECT_EQ(members, (std::vector<std::string>{"sha256", "file_name", "last_analysis_date", "stats",
                                                 "engines", "permalink"}));
    // Comparing the dumped text fixes the member order within an engine as well, and shows that a
    // version that was not sent is saved as an empty text.
    EXPECT_EQ(
        saved["engines"][0].dump(),
        R"({"engine":"zz-key","category":"malicious","result":"Trojan.Gen","method":"blacklist","version":"","update":"20250301"})");
    EXPECT_EQ(report_from_saved(saved), report);
    // Going through text as well shows that nothing depends on the in-memory types of the saved
    // object.
    EXPECT_EQ(report_from_saved(Json::parse(saved.dump())), report);
    EXPECT_TRUE(FileReport{}.as_dict()["last_analysis_date"].is_null());
}

TEST(Models, ReadingSavedObjectsIsLenient) {
    EXPECT_FALSE(report_from_saved(Json(nullptr)));
    EXPECT_FALSE(report_from_saved(Json::object()));
    EXPECT_FALSE(report_from_saved(Json::array()));
    // The text "2" is read as the number 2, while the list under "x" is dropped. Of the three
    // engine entries the bare 5 is skipped, which leaves B and A.
    const auto report =
        report_from_saved(Json::parse(R"({"sha256": "dd", "stats": {"malicious": "2", "x": [1]},
        "engines": [5, {"engine": "B", "category": "malicious", "result": "X"}, {"engine": "A"}]})"));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->file_name, "");
    ASSERT_EQ(report->engines.size(), 2u);
    EXPECT_EQ(report->engines[0].engine, "B");  // stored order, no new sorting
    EXPECT_EQ(report->engines[1].category, "");
    EXPECT_EQ(report->stats, (ReportStats{{"malicious", 2}}));
}

// An unknown category is shown as it came, so a new one from the service stays visible; only an
// empty one becomes "Unbekannt".
TEST(Models, CategoryLabels) {
    const std::pair<const char*, const char*> cases[] = {
        {"malicious", "Fund"},
        {"suspicious", "Verdächtig"},
        {"undetected", "Sauber"},
        {"harmless", "Harmlos"},
        {"timeout", "Zeitüberschreitung"},
        {"confirmed-timeout", "Zeitüberschreitung"},
        {"failure", "Fehler"},
        {"type-unsupported", "Nicht unterstützt"},
        {"weird", "weird"},
        {"", "Unbekannt"},
    };
    for (const auto& [category, label] : cases) {
        EngineResult engine{"E", category, "", "", "", ""};
        EXPECT_EQ(engine.category_de(), label) << category;
        // The categories are C strings here, so they are wrapped in std::string to compare the
        // text and not the pointers.
        EXPECT_EQ(engine.is_detection(),
                  std::string(category) == "malicious" || std::string(category) == "suspicious");
    }
}

// Units change at multiples of 1024, and only plain bytes go without a decimal: 1536 * 1024 bytes
// are 1.5 times 1024 * 1024, hence "1.5 MB". GB is the largest unit, so 2048 GB is not converted
// further. The ULL suffix keeps that product from overflowing int.
TEST(Models, SizeText) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536 * 1024, "1.5 MB"},
        {1024ULL * 1024 * 1024, "1.0 GB"},
        {2048ULL * 1024 * 1024 * 1024, "2048.0 GB"},
    };
    for (const auto& [size, text] : cases) {
        EXPECT_EQ(size_text(size), text) << size;
    }
    EXPECT_EQ(LocalFileInfo{}.signature_status, "Nicht geprüft");
}

TEST(Models, LastAnalysisText) {
    testing::EnvGuard env;
    env.set("TZ", "UTC");
    // The C library takes over a changed TZ only here; without the call the expected hour could be
    // that of another zone.
    tzset();
    FileReport report;
    EXPECT_EQ(report.last_analysis_text(), "Unbekannt");
    // Zero is treated as no date, not as the first of January 1970.
    report.last_analysis_date = 0;
    EXPECT_EQ(report.last_analysis_text(), "Unbekannt");
    report.last_analysis_date = 1741352709;
    EXPECT_EQ(report.last_analysis_text(), "07.03.2025, 13:05");
}

// The two end dates are where a signed 64-bit count of nanoseconds from 1970 runs out: about
// 9223372036 seconds, or 292 years, either way. Dates outside must stop there, since converting
// them unchecked would overflow into an unrelated date.
TEST(Models, AnalysisDatesBeyondTheClockRangeAreHeldAtItsEnds) {
    testing::EnvGuard env;
    env.set("TZ", "UTC");
    tzset();
    struct Case {
        const char* date;  // as the service would send it
        const char* shown;
    };
    for (const Case& c : {Case{"253402300799", "11.04.2262, 23:47"},          // 9999-12-31
                          Case{"9223372036854775807", "11.04.2262, 23:47"},   // largest signed
                          Case{"18446744073709551615", "11.04.2262, 23:47"},  // beyond it
                          Case{"-62135596800", "21.09.1677, 00:12"},          // year 1
                          Case{"1e300", "Unbekannt"},                         // no whole number
                          Case{"1741352709", "07.03.2025, 13:05"}}) {
        Json payload = report_payload();
        // Parsing the text keeps the number type the service would cause: 18446744073709551615
        // fits only an unsigned integer, and 1e300 becomes a floating-point value.
        payload["data"]["attributes"]["last_analysis_date"] = Json::parse(c.date);
        const FileReport report = FileReport::from_api(payload);
        EXPECT_EQ(report.last_analysis_text(), c.shown) << c.date;
        // The saved form reads back to the same text.
        EXPECT_EQ(report_from_saved(report.as_dict())->last_analysis_text(), c.shown) << c.date;
    }
    tzset();
}

}  // namespace
}  // namespace mcd::core
