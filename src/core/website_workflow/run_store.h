#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/support/clock.h"
#include "core/website_workflow/run_records.h"

namespace mcd::core {

struct WebsiteRunRow {
    std::filesystem::path path;
    Json payload;  // header rows: every member except "records"
    std::filesystem::file_time_type mtime;
    std::size_t record_count = 0;
};

// What a listing shows of a website run, from its header: the start address and the counts of its
// summary (files found: the summary's, else the run's own member).
struct WebsiteRunSummary {
    std::string base_url;
    long long files_found = 0;
    long long warnings = 0;
    long long clean = 0;
    long long unknown = 0;
    long long errors = 0;
};
WebsiteRunSummary website_run_summary(const WebsiteRunRow& row);

// The run files of website scans: `state/{key}.json` per start address, its page log beside it, and the
// archived runs in `history/`.
class WebsiteScanStore {
  public:
    // base_dir empty: `website-runs` in the data folder. history_limit is clamped to 1..500. The folder is
    // created unless `create` is false (a store that only reads, as a forecast does).
    explicit WebsiteScanStore(std::filesystem::path base_dir = {}, int history_limit = 30,
                              support::Clock* clock = nullptr, bool create = true);

    const std::filesystem::path& base_dir() const { return base_dir_; }
    std::filesystem::path state_dir() const { return base_dir_ / "state"; }
    std::filesystem::path history_dir() const { return base_dir_ / "history"; }
    int history_limit() const { return history_limit_; }

    std::filesystem::path state_path(const std::string& base_url) const;
    // Archives the address's previous run file and returns the path for the new one.
    std::filesystem::path begin(const std::string& base_url);
    // Every readable run file, current and archived, newest first.
    std::vector<WebsiteRunRow> list_runs() const;
    // The same without the records (only counted, never kept): the rows of a run history.
    std::vector<WebsiteRunRow> list_run_headers() const;
    // One run file whole; nothing when it cannot be read or is not an object.
    std::optional<Json> load_run(const std::filesystem::path& path) const;
    // The records of one run file, in their saved order; none when it cannot be read.
    std::vector<WebsiteFileResult> load_run_records(const std::filesystem::path& path) const;

  private:
    std::string key_for(const std::string& base_url) const;
    void prune_history(const std::string& key) const;
    std::vector<WebsiteRunRow> rows(bool with_records) const;

    std::filesystem::path base_dir_;
    int history_limit_;
    support::Clock* clock_;
};

// Writes a run file through a temporary file named after the process and thread; a replacement refused
// for lack of permission (a reader holding the file on Windows) is tried again up to five times.
void _write_run_payload(const std::filesystem::path& path, const Json& payload);

}  // namespace mcd::core
