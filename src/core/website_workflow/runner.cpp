#include "core/website_workflow/runner.h"

#include <numeric>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <system_error>

#include "core/folder_workflow/refresh.h"
#include "core/run_guards/service_outage.h"
#include "core/service/errors.h"
#include "core/service/vt_client.h"
#include "core/service/vt_report_cache.h"
#include "core/setup/config.h"
#include "core/single_file/hashing.h"
#include "core/support/http.h"
#include "core/support/json_file.h"
#include "core/support/text.h"
#include "core/website_workflow/link_discovery.h"
#include "core/website_workflow/query_step.h"
#include "core/website_workflow/run_plan.h"

namespace mcd::core {

namespace fs = std::filesystem;

namespace {

constexpr const char* CANCELLED = "Webseitenlauf wurde abgebrochen.";
constexpr const char* PAGE_LOG_HEADER = "Untersuchte HTML-Seiten (laufende Nummer und URL)\n";

ServiceCallTexts website_call_texts() {
    ServiceCallTexts texts;
    texts.cancelled = CANCELLED;
    texts.quota_pause = [](long long seconds, const VirusTotalError& error) {
        return fmt::format("VirusTotal-Kontingent erreicht; {} Sekunden Pause ({})", seconds,
                           _safe_error(error));
    };
    texts.error_pause = [](long long seconds, const VirusTotalError& error) {
        return fmt::format("Vorübergehender Fehler bei VirusTotal; {} Sekunden Pause ({})", seconds,
                           _safe_error(error));
    };
    return texts;
}

Json records_payload(const std::vector<WebsiteFileResult>& records) {
    Json list = Json::array();
    for (const WebsiteFileResult& record : records) {
        list.push_back(record.as_dict());
    }
    return list;
}

}  // namespace

WebsiteScanRunner::WebsiteScanRunner(VirusTotalClient& client, WebsiteScanRunnerOptions options)
    : client_(client),
      options_(std::move(options)),
      clock_(options_.clock != nullptr ? *options_.clock : support::real_clock()),
      cache_dir_(options_.cache_dir.empty() ? data_dir() / "website-cache" : options_.cache_dir),
      cache_max_bytes_(options_.cache_max_bytes > 0 ? options_.cache_max_bytes : MAX_WEBSITE_CACHE_BYTES),
      cache_max_age_days_(std::max(1, options_.cache_max_age_days)),
      store_(options_.store ? options_.store : std::make_shared<WebsiteScanStore>(options_.state_dir)),
      state_dir_(store_->state_dir()),
      report_cache_(options_.report_cache ? options_.report_cache
                                          : std::make_shared<VirusTotalReportCache>()),
      http_(options_.http),
      calls_(client_, clock_, options_.progress, website_call_texts()) {
    options_.progress = never_backwards(std::move(options_.progress), progress_floor_);
    fs::create_directories(cache_dir_);
    fs::create_directories(state_dir_);
    if (!http_) {
        support::HttpClientOptions http_options;
        http_options.ca_bundle = dev_ca_bundle().value_or(fs::path());
        http_options.user_agent = user_agent();
        http_ = support::make_http_client(http_options);
    }
    WebsiteDownloadSettings settings;
    settings.cache_dir = cache_dir_;
    settings.cache_max_bytes = cache_max_bytes_;
    settings.cache_max_age_days = cache_max_age_days_;
    settings.max_download_bytes = options_.max_download_bytes;
    downloader_ = std::make_unique<WebsiteDownloader>(http_, settings, clock_);
    downloader_->set_cache_bytes(
        prune_website_cache(cache_dir_, cache_max_age_days_, cache_max_bytes_, 0, {},
                            std::chrono::duration<double>(clock_.now().time_since_epoch()).count())
            .bytes);
}

WebsiteScanRunner::~WebsiteScanRunner() = default;

void WebsiteScanRunner::report(const std::string& stage, const std::string& message, int percent) const {
    if (options_.progress) {
        options_.progress(stage, message, percent);
    }
}

// Everything one run keeps between its phases.
struct WebsiteScanRunner::Scan {
    std::string base_url;
    bool allow_upload = true;
    std::stop_token cancel;
    double wait_timeout_seconds = 1800;
    fs::path state_path;
    fs::path html_log_path;
    Json state = Json::object();
    std::vector<std::string> urls;
    std::vector<WebsiteFileResult> records;     // in the order of their first address
    std::map<std::string, std::size_t> by_key;  // SHA-256, or the cache key of a failed address
    std::vector<std::string> scan_errors;
    std::set<std::string> refresh;
    std::vector<std::size_t> awaited;  // records whose upload's analysis is waited for
    OutageWatch outage;                // files in a row the service did not answer

    void save() const { _write_run_payload(state_path, state); }
    void save_records() {
        state["records"] = records_payload(records);
        save();
    }
};

void WebsiteScanRunner::notify(const WebsiteFileResult& record) const {
    if (options_.on_record) {
        options_.on_record(record);
    }
}

WebsiteRunResult WebsiteScanRunner::run(const std::string& base_url, bool allow_upload,
                                        std::stop_token cancel, double wait_timeout_seconds) {
    progress_floor_->reset();
    Scan scan;
    scan.base_url = base_url;
    scan.allow_upload = allow_upload;
    scan.cancel = cancel;
    scan.wait_timeout_seconds = wait_timeout_seconds;

    calls_.check_cancel(cancel);
    scan.state_path = store_->begin(base_url);
    scan.html_log_path = scan.state_path;
    scan.html_log_path.replace_extension(".html-urls.txt");
    {
        std::ofstream log(scan.html_log_path, std::ios::binary | std::ios::trunc);
        log << PAGE_LOG_HEADER;
        if (!log) {
            throw fs::filesystem_error("Das HTML-Protokoll kann nicht geschrieben werden", scan.html_log_path,
                                       std::make_error_code(std::errc::io_error));
        }
    }
    scan.state["schema_version"] = 1;
    scan.state["base_url"] = base_url;
    scan.state["status"] = "running";
    scan.state["phase"] = "crawl";
    scan.state["errors"] = Json::array();
    scan.state["records"] = Json::array();
    scan.save();

    // Cache entries this scan uses stay until it ends: its uploads read them in the query phase.
    const auto scan_files = downloader_->begin_scan();
    crawl_phase(scan);
    download_phase(scan);
    query_phase(scan);
    analysis_phase(scan);
    return finish(scan);
}

void WebsiteScanRunner::crawl_phase(Scan& scan) {
    report("crawl", fmt::format("Webseiten-Links werden auf {} gesucht.", scan.base_url), 1);
    LinkDiscoveryOptions discovery;
    discovery.max_pages = options_.max_pages;
    discovery.progress = options_.progress;
    discovery.cancel = scan.cancel;
    discovery.html_log_path = scan.html_log_path;
    discovery.max_page_bytes = options_.max_page_bytes;
    discovery.page_errors = &scan.scan_errors;
    scan.urls = discover_exe_links(*http_, scan.base_url, discovery);
    report("crawl", fmt::format("{} EXE-Dateien auf der Webseite gefunden.", scan.urls.size()), 3);
    scan.state["files_found"] = scan.urls.size();
    scan.state["scan_urls"] = scan.urls;
    scan.state["scan_errors"] = scan.scan_errors;
    scan.save();
}

void WebsiteScanRunner::download_phase(Scan& scan) {
    report("download", "Dateien laden, hashen und deduplizieren.", 10);
    scan.state["phase"] = "download";
    scan.save();

    // A failed download or hashing: a scan error and an "error" record of its own for the address.
    const auto record_failure = [&](const std::string& url, const std::exception& error) {
        calls_.check_cancel(scan.cancel);
        scan.scan_errors.push_back(url + ": " + error.what());
        const std::string key = _cache_key(url);
        if (scan.by_key.find(key) == scan.by_key.end()) {
            scan.by_key.emplace(key, scan.records.size());
            WebsiteFileResult failed;
            failed.source_url = url;
            scan.records.push_back(std::move(failed));
        }
        WebsiteFileResult& record = scan.records[scan.by_key.at(key)];
        record.status = RecordStatus::error;
        record.error = _safe_error(error);
        notify(record);
    };
    const std::size_t count = scan.urls.size();
    for (std::size_t i = 1; i <= count; ++i) {
        const std::string& url = scan.urls[i - 1];
        calls_.check_cancel(scan.cancel);
        const int percent = 10 + static_cast<int>(35 * i / std::max<std::size_t>(count, 1));
        report("download", fmt::format("[{}/{}] Prüfe EXE-Quelle: {}", i, count, url), percent);
        try {
            const fs::path entry = _cache_path(cache_dir_, url);
            const bool downloaded = downloader_->download(url, entry, scan.cancel);
            const std::string& reached = downloader_->last_final_url();
            const std::string final_url = reached != url ? reached : std::string();
            const std::string name = download_display_name(final_url.empty() ? url : final_url);
            report("download",
                   downloaded ? fmt::format("[{}/{}] Aktualisiert: {}", i, count, name)
                              : fmt::format("[{}/{}] Unverändert, Cache genutzt: {}", i, count, name),
                   percent);
            LocalFileInfo info = inspect_local_file(entry, scan.cancel);
            const auto known = scan.by_key.find(info.sha256);
            if (known != scan.by_key.end()) {
                scan.records[known->second].add_source_url(url);
                notify(scan.records[known->second]);
            } else {
                WebsiteFileResult record;
                record.source_url = url;
                record.final_url = final_url;
                record.local_file = std::move(info);
                scan.by_key.emplace(record.sha256(), scan.records.size());
                scan.records.push_back(std::move(record));
                notify(scan.records.back());
            }
        } catch (const VirusTotalError& error) {
            record_failure(url, error);
        } catch (const std::system_error& error) {
            record_failure(url, error);
        }
        if (const auto notice = downloader_->take_notice()) {
            report("download", *notice, percent);
        }
    }

    merge_cached_answers(scan);
}

void WebsiteScanRunner::merge_cached_answers(Scan& scan) {
    scan.refresh = take_cached_answers(scan.records, *report_cache_, clock_.now());
    scan.state["scan_errors"] = scan.scan_errors;
    scan.state["phase"] = "query";
    scan.save_records();
    report("query",
           fmt::format("{} eindeutige Dateien; {} Hashes werden bei VirusTotal neu abgefragt.",
                       scan.records.size(), scan.refresh.size()),
           48);
    if (options_.on_forecast) {
        options_.on_forecast(website_forecast(scan.records, scan.refresh, scan.allow_upload, client_,
                                              scan.wait_timeout_seconds));
    }
}

void WebsiteScanRunner::query_phase(Scan& scan) {
    const std::size_t count = scan.records.size();
    for (std::size_t i = 1; i <= count; ++i) {
        WebsiteFileResult& record = scan.records[i - 1];
        calls_.check_cancel(scan.cancel);
        const int percent = 48 + static_cast<int>(36 * i / std::max<std::size_t>(count, 1));
        report("query", fmt::format("[{}/{}] Hash-Abfrage: {}", i, count, record.file_name()), percent);
        if (!record.local_file) {
            // A failed download keeps its own cause.
            record.status = RecordStatus::error;
            if (record.error.empty()) {
                record.error = "Keine lokale Datei berechnet.";
            }
            notify(record);
            scan.save_records();
            continue;
        }
        const std::string sha256 = record.sha256();
        const QueryStep step = website_query_step(record, scan.refresh.count(sha256) > 0, scan.allow_upload);
        if (step.settled) {
            report("resume",
                   fmt::format("[{}/{}] VT-Bericht aus 7-Tage-Cache: {}", i, count, record.file_name()),
                   percent);
            notify(record);
            scan.save_records();
            continue;
        }
        if (query_record(scan, record, step)) {
            scan.awaited.push_back(i - 1);
        }
        // A report or an unknown file without upload is kept by the report cache; the next write of the
        // run file carries it.
        if (record.status == RecordStatus::error || record.status == RecordStatus::uploaded) {
            notify(record);
            scan.save_records();
        }
    }
}

bool WebsiteScanRunner::query_record(Scan& scan, WebsiteFileResult& record, const QueryStep& step) {
    const std::string sha256 = record.sha256();
    const auto record_error = [&](const std::exception& error) {
        calls_.check_cancel(scan.cancel);
        record.status = RecordStatus::error;
        record.error = _safe_error(error);
    };
    record.error.clear();
    record.skip_reason.clear();
    std::optional<FileReport> answer;
    // A recent "not found" is not asked again before an upload.
    if (step.asks) {
        try {
            answer = calls_.query(sha256, scan.cancel);
        } catch (const VirusTotalError& error) {
            record_error(error);
            request_failed(scan, error);
            return false;
        }
        scan.outage.answered();
        if (!answer) {
            record.status = RecordStatus::unknown;
            record.last_checked_at = report_cache_->put_unknown(sha256);
        }
    }
    if (answer) {
        settle_with_report(record, std::move(*answer), *report_cache_);
        notify(record);
        return false;
    }
    if (!step.may_upload) {
        record.status = RecordStatus::unknown;
        if (scan.allow_upload && record.local_file && record.local_file->size == 0) {
            record.skip_reason = EMPTY_FILE_SKIP_REASON;
        }
        if (record.last_checked_at.empty()) {
            record.last_checked_at = report_cache_->put_unknown(sha256);
        }
        notify(record);
        return false;
    }
    try {
        // Should the run stop before the answer arrives, the service may have the file all the same: the
        // next scan must ask by hash, not trust the "unknown" of the cache and upload again.
        report_cache_->put_upload_started(sha256);
        const std::string analysis_id = calls_.upload(record.local_file->path, scan.cancel);
        if (analysis_id.empty()) {
            record.status = RecordStatus::error;
            record.error = NO_ANALYSIS_ID;
            return false;
        }
        record.status = RecordStatus::uploaded;
        record.uploaded = true;
        record.analysis_id = analysis_id;
        scan.outage.answered();
        return true;
    } catch (const VirusTotalError& error) {
        record_error(error);
        request_failed(scan, error);
    } catch (const std::system_error& error) {
        record_error(error);
    }
    return false;
}

void WebsiteScanRunner::request_failed(Scan& scan, const VirusTotalError& error) const {
    if (scan.outage.failed(error)) {
        scan.state["scan_errors"] = scan.scan_errors;
        scan.save_records();
        scan.outage.stop(error);
    }
}

void WebsiteScanRunner::analysis_phase(Scan& scan) {
    report("analysis", "Auf offene Analysen warten.", 84);
    scan.state["phase"] = "analysis";
    scan.save();
    const std::size_t count = scan.awaited.size();
    for (std::size_t i = 1; i <= count; ++i) {
        WebsiteFileResult& record = scan.records[scan.awaited[i - 1]];
        calls_.check_cancel(scan.cancel);
        const int percent = 84 + static_cast<int>(15 * i / std::max<std::size_t>(count, 1));
        report("analysis", fmt::format("[{}/{}] Ergebnis prüfen: {}", i, count, record.file_name()), percent);
        try {
            settle_with_report(record,
                               calls_.refreshed_report(record.analysis_id, record.sha256(),
                                                       scan.wait_timeout_seconds, scan.cancel),
                               *report_cache_);
            record.error.clear();
            scan.outage.answered();
        } catch (const VirusTotalError& error) {
            calls_.check_cancel(scan.cancel);
            record.status = RecordStatus::error;
            record.error = _safe_error(error);
            request_failed(scan, error);
        }
        notify(record);
        scan.save_records();
    }
}

WebsiteRunResult WebsiteScanRunner::finish(Scan& scan) {
    std::vector<WebsiteFileResult> records = std::move(scan.records);
    // The one display order (status, more detections first, file name), keys worked out once per record.
    std::vector<DisplayKey> keys;
    keys.reserve(records.size());
    for (const WebsiteFileResult& record : records) {
        keys.push_back(
            {display_rank(record.status), record.detection_count(), support::casefold(record.file_name())});
    }
    std::vector<std::size_t> order(records.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&keys](std::size_t a, std::size_t b) { return shown_before(keys[a], keys[b]); });
    std::vector<WebsiteFileResult> sorted;
    sorted.reserve(records.size());
    for (const std::size_t position : order) {
        sorted.push_back(std::move(records[position]));
    }
    records = std::move(sorted);

    WebsiteRunResult result;
    result.base_url = scan.base_url;
    result.records = std::move(records);
    result.files_found = static_cast<int>(scan.urls.size());
    result.scan_errors = scan.scan_errors;
    result.state_path = scan.state_path;
    result.html_log_path = scan.html_log_path;
    report("completed", result.message(), 100);

    scan.state["phase"] = "completed";
    scan.state["summary"] = result.summary();
    scan.state["status"] = "completed";
    scan.state["records"] = records_payload(result.records);
    scan.save();
    report_cache_->fold_journal();
    return result;
}

}  // namespace mcd::core
