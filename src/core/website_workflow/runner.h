#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "core/budget/request_forecast.h"
#include "core/run_guards/progress_floor.h"
#include "core/service/progress.h"
#include "core/service/service_calls.h"
#include "core/support/clock.h"
#include "core/website_workflow/cache_manager.h"
#include "core/website_workflow/download.h"
#include "core/website_workflow/run_store.h"
#include "core/website_workflow/url_rules.h"

namespace mcd::support {
class HttpClient;
}

namespace mcd::core {

class VirusTotalClient;
class VirusTotalReportCache;

using WebsiteProgress = ProgressCallback;

struct WebsiteScanRunnerOptions {
    WebsiteProgress progress;
    WebsiteRecordCallback on_record;
    std::filesystem::path cache_dir;  // empty: `website-cache` in the data folder
    std::filesystem::path state_dir;  // base folder of the default store; empty: `website-runs`
    std::shared_ptr<WebsiteScanStore> store;
    std::shared_ptr<VirusTotalReportCache> report_cache;  // null: the cache at its default place
    std::uint64_t cache_max_bytes = 0;                    // 0: MAX_WEBSITE_CACHE_BYTES
    int cache_max_age_days = DEFAULT_WEBSITE_CACHE_MAX_AGE_DAYS;
    std::shared_ptr<support::HttpClient> http;  // pages and downloads; null: one is made
    support::Clock* clock = nullptr;            // null: the real clock (pauses and cache times)
    // Limits a test or benchmark may lower.
    int max_pages = MAX_WEBSITE_PAGE_DISCOVERY;
    std::size_t max_page_bytes = MAX_WEBSITE_PAGE_BYTES;
    std::uint64_t max_download_bytes = MAX_WEBSITE_DOWNLOAD_BYTES;
    // Called once after the downloads, before the run's first request to the service, with what the run
    // will probably send.
    std::function<void(const RequestForecast&)> on_forecast;
};

// Checks the executables offered below one web address: finds the links,
// downloads them into the website cache, hashes and merges equal contents,
// reuses recent answers, asks VirusTotal for the rest, uploads unknown files
// when allowed, waits for those analyses and keeps everything in the address's
// run file. Every failure of a single file is recorded with that file; the run
// completes.
class WebsiteScanRunner {
  public:
    // The client is the caller's and must outlive the runner; store, cache and HTTP session are shared.
    WebsiteScanRunner(VirusTotalClient& client, WebsiteScanRunnerOptions options = {});
    ~WebsiteScanRunner();
    WebsiteScanRunner(const WebsiteScanRunner&) = delete;
    WebsiteScanRunner& operator=(const WebsiteScanRunner&) = delete;

    // Throws std::invalid_argument for a start address without canonical form,
    // VirusTotalError when the run is cancelled or the link discovery fails,
    // VirusTotalOutage when the service stays unreachable for several files in
    // a row (the run file keeps what was done), and file-system errors when the
    // run file cannot be written.
    WebsiteRunResult run(const std::string& base_url, bool allow_upload = true, std::stop_token cancel = {},
                         double wait_timeout_seconds = 1800);
    WebsiteRunResult run() { return run(default_website_url()); }

    const std::filesystem::path& cache_dir() const { return cache_dir_; }
    const std::filesystem::path& state_dir() const { return state_dir_; }
    std::uint64_t cache_max_bytes() const { return cache_max_bytes_; }
    int cache_max_age_days() const { return cache_max_age_days_; }
    std::uint64_t cache_bytes() const { return downloader_->cache_bytes(); }
    WebsiteScanStore& store() { return *store_; }

  private:
    struct Scan;
    void crawl_phase(Scan& scan);
    void download_phase(Scan& scan);
    // Takes newer answers from the report cache and chooses the hashes to ask again.
    void merge_cached_answers(Scan& scan);
    void query_phase(Scan& scan);
    // Asks for one record's report and uploads it when allowed; true when an analysis is to be awaited.
    bool query_record(Scan& scan, WebsiteFileResult& record, const QueryStep& step);
    // A request of a record failed: counts it towards the outage stop, which saves and raises.
    void request_failed(Scan& scan, const VirusTotalError& error) const;
    void analysis_phase(Scan& scan);
    WebsiteRunResult finish(Scan& scan);
    void notify(const WebsiteFileResult& record) const;
    void report(const std::string& stage, const std::string& message, int percent) const;

    VirusTotalClient& client_;
    std::shared_ptr<ProgressFloor> progress_floor_ = std::make_shared<ProgressFloor>();
    WebsiteScanRunnerOptions options_;  // its progress never goes backwards within one run
    support::Clock& clock_;
    std::filesystem::path cache_dir_;
    std::uint64_t cache_max_bytes_;
    int cache_max_age_days_;
    std::shared_ptr<WebsiteScanStore> store_;
    std::filesystem::path state_dir_;
    std::shared_ptr<VirusTotalReportCache> report_cache_;
    std::shared_ptr<support::HttpClient> http_;
    std::unique_ptr<WebsiteDownloader> downloader_;
    ServiceCalls calls_;
};

}  // namespace mcd::core
