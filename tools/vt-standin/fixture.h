#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace mcd::standin {

using Json = nlohmann::ordered_json;

// What the stand-in says about one file: the parts of its report and how its analyses end.
struct FileProfile {
    std::vector<std::string> names;
    std::string meaningful_name;                     // empty: not part of the report
    std::optional<std::int64_t> last_analysis_date;  // absent: not part of the report
    Json results = Json::object();                   // engine key -> result object, in report order
    Json extra_attributes = Json::object();          // merged into "attributes"; null removes a member
    std::string analysis_outcome = "completed";      // status of an analysis once it has run its polls
};

// A file entry of the fixture. `known` false: the service only learns it from an upload.
struct FixtureFile {
    FileProfile profile;
    bool known = true;
};

// Decides what an uploaded file that the fixture does not list by SHA-256 looks like.
struct UploadRule {
    std::string file_name;  // exact name of the uploaded part; empty: any
    std::string contains;   // text that the first CONTENT_MARKER_WINDOW bytes contain; empty: any
    FileProfile profile;
};

struct Fixture {
    std::map<std::string, FixtureFile> files;  // by lower-case SHA-256
    Json default_results = Json::object();     // the default engines, all "undetected"
    std::vector<UploadRule> upload_rules;
    bool http_upload_url = false;  // hand out http:// upload addresses (a client must refuse them)
};

// Upload markers are searched in this many leading bytes of the content.
inline constexpr std::size_t CONTENT_MARKER_WINDOW = 65536;

// The fixture used without --fixture: no known files, the built-in default engines (or the given ones).
Fixture default_fixture(const Json& default_results = Json());

// Reads a fixture file. Throws std::runtime_error with the reason when it is not valid. `default_results`
// (not null) replaces the built-in default engines; the fixture's own "default_engines" still win.
Fixture load_fixture(const std::filesystem::path& path, const Json& default_results = Json());
Fixture fixture_from_json(const Json& root, const Json& default_results = Json());

// Default engines of realistic size and names: the first `count` results of a report of the service
// ("data.attributes.last_analysis_results", verdicts included); past its last engine its names come again
// with a number. Throws std::runtime_error when the report has no results.
Json engines_from_report(const Json& report, int count);

// Builds a result object in the service's member order from a short fixture form (a category text
// or an object with any of the six members). Missing members get defaults; explicit nulls stay null.
Json make_engine_result(const std::string& key, const Json& profile, const Json& defaults);

// Lower-case copy of an ASCII text (hashes are compared this way).
std::string ascii_lower(std::string text);

// Counts per category with the service's standard keys always present.
Json stats_of(const Json& results);

}  // namespace mcd::standin
