#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/service/errors.h"
#include "core/service/models.h"
#include "core/service/progress.h"
#include "core/support/clock.h"
#include "core/support/http.h"
#include "core/support/time_text.h"

namespace mcd::core {

struct VirusTotalClientOptions {
    std::shared_ptr<support::HttpClient> session;  // null: one is made (with MCD_CA_BUNDLE in development)
    double min_interval_seconds = 16.0;            // MCD_DEV_MIN_INTERVAL replaces it in development builds
    ProgressText progress;                         // the client's own messages; none: dropped
    int daily_quota = 500;
    int daily_reserve = 20;
    std::filesystem::path quota_state_path;  // empty: vt-api-quota.json in the data folder
    support::Clock* clock = nullptr;         // null: the real clock
    std::string api_base;                    // empty: vt_api_base()
    // The longest any exchange with the service may take, however steadily data trickles in; an upload
    // gets in addition its size at `upload_floor_bytes_per_second`. Tests make them small.
    double answer_deadline_seconds = 120;
    double upload_floor_bytes_per_second = 64 * 1024;
    // Called with every file report received, whoever asked for it (the report tracker listens here).
    std::function<void(const FileReport&)> on_report;
};

// The only way the program talks to the VirusTotal API: paced, counted per UTC day, stopping at the
// daily limit, with the API key only in the "x-apikey" header. Safe to use from several threads.
//
// Every operation takes the caller's stop token: a stop ends the pacing wait or the exchange in flight
// within a fraction of a second with VirusTotalError(CANCELLED_MESSAGE) and no status code. A request
// stopped while it waited for its slot is neither sent nor counted; one stopped after it was released
// stays counted, since the service may have seen it.
class VirusTotalClient {
  public:
    explicit VirusTotalClient(std::string api_key, VirusTotalClientOptions options = {});
    ~VirusTotalClient();
    VirusTotalClient(const VirusTotalClient&) = delete;
    VirusTotalClient& operator=(const VirusTotalClient&) = delete;

    static constexpr const char* CANCELLED_MESSAGE = "Vorgang wurde abgebrochen.";

    FileReport get_file_report(const std::string& file_hash, std::stop_token cancel = {});
    // The analysis id ("" when the answer has none).
    std::string request_reanalysis(const std::string& file_hash, std::stop_token cancel = {});
    nlohmann::ordered_json get_analysis(const std::string& analysis_id, std::stop_token cancel = {});
    // The analysis id; files above 32 MiB go through an upload address first.
    std::string upload_file(const std::filesystem::path& file_path, std::stop_token cancel = {});
    // Polls (one paced, counted request each) until "completed"; cancellation is seen before each poll
    // and ends a pacing wait or a poll in flight.
    nlohmann::ordered_json wait_for_analysis(const std::string& analysis_id, double timeout_seconds = 900,
                                             std::stop_token cancel = {}, const ProgressText& progress = {});
    // Drops the kept connections and ends, from any thread, every pacing wait and exchange in flight
    // (those calls raise the cancellation error). The client stays usable: later requests connect anew.
    void close();

    // The service's own count for this key: GET /users/{key}/overall_quotas, one paced and counted
    // request. Log lines and error texts name the path with the key left out. The answer's body as sent.
    nlohmann::ordered_json get_overall_quotas(std::stop_token cancel = {});
    // The path that get_overall_quotas logs; the key takes the place of the placeholder only when sent.
    static constexpr const char* OVERALL_QUOTAS_ENDPOINT = "/users/<API-Schlüssel>/overall_quotas";

    // Requests this client object counted in the quota file (sent, or refused by the transport after
    // sending), for comparing a run with its forecast.
    long long requests_counted() const { return requests_counted_.load(); }
    // Today's (UTC) count in the quota file, read only; 0 for a missing, damaged or older file.
    long long requests_today();
    static long long read_requests_today(const std::filesystem::path& quota_file, support::TimePoint now);
    // Today's count as this client last read (at construction, too) or wrote it, without touching the file
    // (for a display that must not wait); 0 after midnight UTC until the next request or read.
    long long last_known_today() const;
    // Raises today's count to `count` when the file holds less (other programs used the same key);
    // never lowers it. Today's count afterwards.
    long long raise_requests_today(long long count);
    // The counted requests an upload of a file of `size` bytes costs: 0 when it is refused before any
    // request (too large), 2 when it needs an upload address first, else 1.
    static int upload_request_count(std::uintmax_t size);
    // The pause a client made with `requested` seconds keeps between requests (development builds may
    // replace it).
    static double paced_interval(double requested);

    double min_interval() const { return min_interval_; }
    // The deadline of the upload exchange of a file of this size, in seconds.
    double upload_deadline_seconds(std::uintmax_t size) const;
    // Kept connections idle for longer are not reused: a few seconds below the pacing interval, so that a
    // request is never sent into a connection the service closed while the client waited for its slot.
    double max_idle_reuse_seconds() const;
    int daily_quota() const { return daily_quota_; }
    int daily_reserve() const { return daily_reserve_; }
    int daily_request_limit() const { return daily_request_limit_; }
    const std::filesystem::path& quota_state_path() const { return quota_state_path_; }

  private:
    // Tests reach `_request` through this (tests/unit/core/service/vt_client_test_support.h).
    friend struct VirusTotalClientTestAccess;

    // One request: pacing, the daily count (which may refuse before sending), the key header, and the
    // error family for transport failures and HTTP statuses of 400 and above. `extra.cancel` is the
    // caller's stop token.
    support::HttpResponse _request(const std::string& method, const std::string& endpoint,
                                   double timeout = 60, support::HttpRequest extra = {});
    // Waits for the pacing lock and the next slot and counts the request; returns today's count.
    int take_request_slot(const std::stop_token& stop);
    // The request with the service's address, the key and the accept header, and `timeout` for both waits.
    support::HttpRequest service_request(const std::string& method, const std::string& endpoint,
                                         double timeout, support::HttpRequest extra) const;
    // Raises the error family member for an answer of 400 and above.
    [[noreturn]] void raise_for_status(const support::HttpResponse& response, const std::string& method,
                                       const std::string& endpoint, int used_today) const;
    void _wait_for_slot(const std::stop_token& stop);
    std::stop_token closing_token();
    // Counts one request in the day's quota file; a request the transport sent again (`resent`) is
    // counted even beyond the limit, as the service has seen it.
    int _reserve_daily_request(bool resent = false);
    nlohmann::ordered_json parse_body(const support::HttpResponse& response) const;

    std::string api_key_;
    std::shared_ptr<support::HttpClient> session_;
    double min_interval_ = 16.0;
    double last_request_ = 0.0;
    std::timed_mutex rate_lock_;  // held through the pacing wait and the quota file's update
    ProgressText progress_;
    int daily_quota_ = 500;
    int daily_reserve_ = 20;
    int daily_request_limit_ = 480;
    std::filesystem::path quota_state_path_;
    std::mutex quota_mutex_;  // the quota file's update (a resend is counted outside the rate lock)
    support::Clock* clock_;
    std::string api_base_;
    double answer_deadline_seconds_ = 120;
    double upload_floor_bytes_per_second_ = 64 * 1024;
    std::function<void(const FileReport&)> on_report_;
    bool has_requested_ = false;
    std::atomic<long long> requests_counted_{0};
    void remember_today(const std::string& utc_date, long long count);
    mutable std::mutex known_mutex_;
    std::string known_date_;  // the UTC date of known_count_
    long long known_count_ = 0;
    std::mutex closing_mutex_;
    std::stop_source closing_;  // close() requests its stop: every wait and exchange in flight ends
};

}  // namespace mcd::core
