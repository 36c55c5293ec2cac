#include "core/vendor/case_store.h"

#include <nlohmann/json.hpp>

#include "core/setup/config.h"
#include "core/support/damaged_file.h"
#include "core/support/json_file.h"
#include "core/support/large_json.h"
#include "core/support/text.h"
#include "core/support/time_text.h"

namespace mcd::core {

namespace fs = std::filesystem;

namespace {

Json run_record(const AutomaticRunResult& result, support::TimePoint now) {
    Json local_file = Json::object();
    local_file["size"] = result.local_file.size;
    local_file["signature_status"] = result.local_file.signature_status;
    local_file["signer"] = result.local_file.signer;

    Json record = Json::object();
    record["timestamp_utc"] = support::iso_utc(now);
    record["status"] = result.status;
    record["message"] = result.message;
    record["analysis_id"] = result.analysis_id;
    record["uploaded"] = result.uploaded;
    record["local_file"] = std::move(local_file);
    record["report"] = result.report ? result.report->as_dict() : Json(nullptr);
    return record;
}

Json new_case(const AutomaticRunResult& result) {
    const fs::path& path = result.local_file.path;
    Json header = Json::object();
    header["schema"] = CASE_SCHEMA;
    header["sha256"] = result.local_file.sha256;
    header["file_name"] = support::path_to_utf8(path.filename());
    header["file_path"] = support::path_to_utf8(path);
    header["runs"] = Json::array();
    return header;
}

}  // namespace

CaseStore::CaseStore(fs::path root, support::Clock* clock)
    : root_(root.empty() ? cases_dir() : std::move(root)), clock_(clock ? clock : &support::real_clock()) {
    fs::create_directories(root_);
}

fs::path CaseStore::case_path(const std::string& sha256) const {
    return root_ / (support::to_lower_ascii(sha256) + ".json");
}

fs::path CaseStore::append_run(const AutomaticRunResult& result) {
    const std::string sha256 = support::to_lower_ascii(result.local_file.sha256);
    const fs::path target = case_path(sha256);

    // Valid JSON that is not an object cannot hold runs: it is treated like a damaged file.
    std::optional<Json> existing = support::read_json_file_linear(target);
    const bool readable = existing && existing->is_object();
    if (!readable) {
        support::keep_damaged_file(target, clock_->now());  // its earlier runs stay beside the new case
    }
    Json case_object = readable ? std::move(*existing) : new_case(result);
    Json& runs = case_object["runs"];
    if (!runs.is_array()) {
        runs = Json::array();
    }
    runs.push_back(run_record(result, clock_->now()));

    support::JsonWriteOptions options;
    options.final_newline = false;
    options.temp_path = root_ / (sha256 + ".tmp");
    support::write_json_file(target, case_object, options);
    return target;
}

std::optional<Json> CaseStore::load(const std::string& sha256) const {
    return support::read_json_file_linear(case_path(sha256));
}

}  // namespace mcd::core
