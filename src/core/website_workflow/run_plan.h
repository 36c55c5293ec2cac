#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "core/budget/request_forecast.h"
#include "core/folder_workflow/refresh.h"
#include "core/service/progress.h"
#include "core/support/clock.h"
#include "core/website_workflow/run_records.h"

namespace mcd::core {

class VirusTotalClient;
class VirusTotalReportCache;
class WebsiteScanStore;

// Takes the cached answer of every record that has a file and chooses the hashes to ask again, as a
// website run does between its downloads and its queries. Records without a file (failed downloads)
// neither count as due nor enlarge the sampling target.
std::set<std::string> take_cached_answers(std::vector<WebsiteFileResult>& records,
                                          VirusTotalReportCache& cache, support::TimePoint now,
                                          const UniformRandom& random = {});

// The requests of a website run's query and analysis phases for these records (after
// take_cached_answers), with today's count and the pacing of `client`.
RequestForecast website_forecast(const std::vector<WebsiteFileResult>& records,
                                 const std::set<std::string>& refresh, bool allow_upload,
                                 VirusTotalClient& client, double wait_timeout_seconds);

struct WebsitePlanOptions {
    std::shared_ptr<WebsiteScanStore> store;              // the address's last run file; null: none read
    std::filesystem::path cache_dir;                      // the website cache (only read)
    std::shared_ptr<VirusTotalReportCache> report_cache;  // null: the cache at its default place
    support::Clock* clock = nullptr;                      // null: the real clock
    UniformRandom random;                                 // refresh sampling; empty: the process generator
    ProgressCallback progress;                            // hashing of the cached files
    std::stop_token cancel;
    double wait_timeout_seconds = 1800;
};

// What a website run of an address would need, from local data only: no page is fetched, no request
// sent, no file written. The addresses are those of the address's last run; their contents are the
// cached downloads (hashed now), else the last run's hashes, else new files.
struct WebsiteRunPlan {
    std::string base_url;
    RequestForecast forecast;
    std::size_t addresses = 0;      // executable addresses of the last run
    std::size_t unique_files = 0;   // distinct contents among them
    std::size_t not_cached = 0;     // addresses without a cached download
    std::size_t failed_before = 0;  // of those, addresses whose download failed last time (not counted)
    std::string last_run_at;        // when the last run was saved ("" without one)
};

// Throws std::invalid_argument for a start address without canonical form and VirusTotalCancelled when
// cancelled ("Webseitenlauf wurde abgebrochen.").
WebsiteRunPlan plan_website_run(VirusTotalClient& client, const std::string& base_url, bool allow_upload,
                                const WebsitePlanOptions& options);

}  // namespace mcd::core
