#include "core/website_workflow/run_plan.h"

#include <fmt/format.h>

#include <chrono>
#include <map>
#include <stdexcept>
#include <system_error>

#include "core/service/errors.h"
#include "core/service/vt_client.h"
#include "core/service/vt_report_cache.h"
#include "core/single_file/hashing.h"
#include "core/support/json_file.h"
#include "core/support/text.h"
#include "core/website_workflow/download.h"
#include "core/website_workflow/query_step.h"
#include "core/website_workflow/run_store.h"
#include "core/website_workflow/url_rules.h"

namespace mcd::core {

namespace fs = std::filesystem;

std::set<std::string> take_cached_answers(std::vector<WebsiteFileResult>& records,
                                          VirusTotalReportCache& cache, support::TimePoint now,
                                          const UniformRandom& random) {
    // Recent answers of any run count; the refresh rules decide which of them are asked again.
    for (WebsiteFileResult& record : records) {
        if (!record.local_file) {
            continue;
        }
        if (auto cached = cache.get(record.sha256())) {
            record.report = std::move(cached->report);
            record.status = cached->status;
            record.last_checked_at = cached->checked_at;
        }
    }
    std::vector<RefreshFields> hashed;
    hashed.reserve(records.size());
    for (const WebsiteFileResult& record : records) {
        if (record.local_file && !record.sha256().empty()) {
            hashed.push_back(refresh_fields(record));
        }
    }
    return select_refresh(hashed, now, random);
}

RequestForecast website_forecast(const std::vector<WebsiteFileResult>& records,
                                 const std::set<std::string>& refresh, bool allow_upload,
                                 VirusTotalClient& client, double wait_timeout_seconds) {
    RequestForecast forecast;
    forecast.counted_today = client.requests_today();
    forecast.daily_limit = client.daily_request_limit();
    const auto polls = polls_per_wait(wait_timeout_seconds, client.min_interval());
    for (const WebsiteFileResult& record : records) {
        if (!record.local_file) {
            continue;  // a failed download: recorded as an error without a request
        }
        const bool due = refresh.count(record.sha256()) != 0;
        add_record_requests(forecast, website_query_step(record, due, allow_upload),
                            expected_answer(std::string(record.status.word())), record.local_file->size,
                            polls);
    }
    add_forecast_notes(forecast, wait_timeout_seconds, client.min_interval());
    return forecast;
}

namespace {

std::string saved_time_text(const fs::path& path) {
    std::error_code ec;
    const auto modified = fs::last_write_time(path, ec);
    if (ec) {
        return {};
    }
    return support::format_local(std::chrono::file_clock::to_sys(modified), "%d.%m.%Y, %H:%M");
}

std::vector<std::string> text_list(const Json& value) {
    std::vector<std::string> texts;
    if (value.is_array()) {
        for (const Json& item : value) {
            if (item.is_string()) {
                texts.push_back(item.get<std::string>());
            }
        }
    }
    return texts;
}

}  // namespace

WebsiteRunPlan plan_website_run(VirusTotalClient& client, const std::string& base_url, bool allow_upload,
                                const WebsitePlanOptions& options) {
    if (_canonical_url(base_url).empty()) {
        throw std::invalid_argument("Ungültiger oder nicht erlaubter Startpunkt: " + base_url);
    }
    support::Clock& clock = options.clock != nullptr ? *options.clock : support::real_clock();
    const auto report_cache =
        options.report_cache ? options.report_cache : std::make_shared<VirusTotalReportCache>();

    WebsiteRunPlan plan;
    plan.base_url = base_url;
    std::optional<Json> last_run;
    if (options.store) {
        const fs::path last_path = options.store->state_path(base_url);
        last_run = options.store->load_run(last_path);
        if (last_run) {
            plan.last_run_at = saved_time_text(last_path);
        }
    }
    const std::vector<std::string> urls =
        last_run ? text_list(json_member(*last_run, "scan_urls")) : std::vector<std::string>();

    // The last run's contents by address, for addresses whose download is no longer cached.
    std::map<std::string, LocalFileInfo> last_contents;
    std::set<std::string> failed_before;  // addresses whose download gave no file in the last run
    if (last_run) {
        const Json& saved = json_member(*last_run, "records");
        if (saved.is_array()) {
            for (const Json& item : saved) {
                const WebsiteFileResult record = WebsiteFileResult::from_dict(item);
                for (const std::string& url : record.all_urls()) {
                    if (record.local_file && !record.sha256().empty()) {
                        last_contents.emplace(url, *record.local_file);
                    } else {
                        failed_before.insert(url);
                    }
                }
            }
        }
    }

    // As the download phase merges them: one record per content, in the order of its first address.
    std::vector<WebsiteFileResult> records;
    std::map<std::string, std::size_t> by_key;
    for (std::size_t i = 1; i <= urls.size(); ++i) {
        const std::string& url = urls[i - 1];
        if (options.cancel.stop_requested()) {
            throw VirusTotalCancelled("Webseitenlauf wurde abgebrochen.");
        }
        LocalFileInfo info;
        const fs::path entry = _cache_path(options.cache_dir, url);
        std::error_code ec;
        bool hashed = false;
        if (!options.cache_dir.empty() && fs::is_regular_file(entry, ec)) {
            if (options.progress) {
                options.progress("download",
                                 fmt::format("[{}/{}] Zwischengespeicherte Datei: {}", i, urls.size(),
                                             support::path_to_utf8(entry.filename())),
                                 10 + static_cast<int>(35 * i / urls.size()));
            }
            try {
                info = inspect_local_file(entry, options.cancel);
                hashed = true;
            } catch (const fs::filesystem_error&) {
                hashed = false;  // unreadable now: the run downloads it again
            }
        }
        if (!hashed) {
            ++plan.not_cached;
            if (failed_before.count(url) != 0) {
                ++plan.failed_before;  // most likely fails again, without a request
                continue;
            }
            if (const auto known = last_contents.find(url); known != last_contents.end()) {
                info = known->second;
            } else {
                // A content nothing tells of yet: a new file for the forecast, keyed by its address.
                info.path = entry;
                info.sha256 = "neu:" + url;
            }
        }
        if (const auto known = by_key.find(info.sha256); known != by_key.end()) {
            records[known->second].add_source_url(url);
            continue;
        }
        WebsiteFileResult record;
        record.source_url = url;
        record.local_file = std::move(info);
        by_key.emplace(record.sha256(), records.size());
        records.push_back(std::move(record));
    }

    const std::set<std::string> refresh =
        take_cached_answers(records, *report_cache, clock.now(), options.random);
    plan.addresses = urls.size();
    plan.unique_files = records.size();
    plan.forecast = website_forecast(records, refresh, allow_upload, client, options.wait_timeout_seconds);
    plan.forecast.complete = false;
    std::vector<std::string> basis;
    if (!last_run) {
        basis.push_back(
            "Für diese Adresse gibt es noch keinen gespeicherten Lauf; wie viele Dateien die Seite "
            "anbietet, zeigt erst die Linksuche des Laufs.");
    } else {
        basis.push_back("Grundlage: die " + german_count(static_cast<long long>(urls.size())) +
                        " EXE-Adressen des letzten Laufs" +
                        (plan.last_run_at.empty() ? std::string() : " vom " + plan.last_run_at) +
                        "; neue oder geänderte Downloads der Seite können mehr Anfragen kosten.");
    }
    if (plan.failed_before > 0) {
        basis.push_back(german_count(static_cast<long long>(plan.failed_before)) +
                        " Adressen lieferten beim letzten Lauf keine Datei; sie sind nicht mitgezählt.");
    }
    const RequestRange total = plan.forecast.total();
    if (!total.max || *total.max > plan.forecast.free_today()) {
        basis.push_back(
            "Ein Webseitenlauf wird nicht fortgesetzt: Dateien, für die heute keine Anfrage mehr "
            "frei ist, enden mit einem Fehler.");
    }
    plan.forecast.notes.insert(plan.forecast.notes.begin(), basis.begin(), basis.end());
    return plan;
}

}  // namespace mcd::core
