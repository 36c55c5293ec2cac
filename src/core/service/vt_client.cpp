#include "core/service/vt_client.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/setup/config.h"
#include "core/support/damaged_file.h"
#include "core/support/json_file.h"
#include "core/support/logging.h"
#include "core/support/text.h"
#include "core/support/time_text.h"

namespace mcd::core {

namespace fs = std::filesystem;
using support::Json;

namespace {

constexpr std::uintmax_t MAX_UPLOAD_BYTES = 681574400;    // 650 MiB: the service takes no larger file
constexpr std::uintmax_t DIRECT_UPLOAD_BYTES = 33554432;  // 32 MiB: larger files need an upload address
constexpr double UPLOAD_TIMEOUT_SECONDS = 300;
// How much below the pacing interval a kept connection's idle time must stay for it to be reused.
constexpr double IDLE_REUSE_MARGIN_SECONDS = 5;
constexpr long long MIN_LOCAL_LIMIT_PAUSE = 60;
constexpr long long MAX_COUNT = 1000000000;
// How often a request queued behind another one's pacing wait looks at its own stop token.
constexpr std::chrono::milliseconds QUEUE_POLL{50};

long long clamp_count(long double value) {
    if (!(value > 0)) {
        return 0;
    }
    return value >= static_cast<long double>(MAX_COUNT) ? MAX_COUNT : static_cast<long long>(value);
}

// The day's count as a whole number. Numbers count with their whole part, texts that hold a number the
// same way; anything else (flags, lists, other texts) counts as 0, like a damaged file.
long long request_count(const Json& value) {
    if (value.is_number_integer()) {
        return value.is_number_unsigned() ? clamp_count(static_cast<long double>(value.get<std::uint64_t>()))
                                          : clamp_count(static_cast<long double>(value.get<std::int64_t>()));
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? clamp_count(static_cast<long double>(number)) : 0;
    }
    if (value.is_string()) {
        const std::string text = support::trim(value.get<std::string>());
        if (text.empty()) {
            return 0;
        }
        try {
            std::size_t used = 0;
            const long double number = std::stold(text, &used);
            return used == text.size() && std::isfinite(number) ? clamp_count(number) : 0;
        } catch (const std::exception&) {
            return 0;
        }
    }
    return 0;
}

// "Retry-After" as whole seconds; an HTTP date or anything else that is not a plain number gives 0.
long long retry_after_seconds(const support::HttpResponse& response) {
    const std::string text = support::trim(response.header("Retry-After").value_or(""));
    long long seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || seconds < 0) {
        return 0;
    }
    return seconds;
}

// Python's "{:.0f}": rounded half to even (the default rounding mode), no sign for zero.
std::string whole_seconds_text(double seconds) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0f", std::nearbyint(seconds) + 0.0);
    return buffer;
}

std::string analysis_id_of(const Json& body) {
    return json_text(json_member(json_member(body, "data"), "id"));
}

bool has_prefix(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The endpoint as it may appear in a log line: an upload address keeps only its origin.
std::string loggable_endpoint(const std::string& endpoint) {
    if (!has_prefix(endpoint, "https://")) {
        return endpoint;
    }
    const auto path = endpoint.find('/', 8);
    return path == std::string::npos ? endpoint : endpoint.substr(0, path) + "/…";
}

// Texts that come from the server are shown and logged; should a server ever echo the key, it is cut out.
std::string without_key(std::string text, const std::string& key) {
    if (key.empty()) {
        return text;
    }
    for (auto found = text.find(key); found != std::string::npos; found = text.find(key, found)) {
        text.replace(found, key.size(), "…");
    }
    return text;
}

}  // namespace

VirusTotalClient::VirusTotalClient(std::string api_key, VirusTotalClientOptions options)
    : api_key_(support::trim(api_key)),
      session_(std::move(options.session)),
      progress_(std::move(options.progress)),
      clock_(options.clock != nullptr ? options.clock : &support::real_clock()),
      api_base_(options.api_base.empty() ? vt_api_base() : std::move(options.api_base)),
      answer_deadline_seconds_(std::max(0.001, options.answer_deadline_seconds)),
      upload_floor_bytes_per_second_(std::max(1.0, options.upload_floor_bytes_per_second)),
      on_report_(std::move(options.on_report)) {
    min_interval_ = paced_interval(options.min_interval_seconds);
    daily_quota_ = std::max(1, options.daily_quota);
    daily_reserve_ = std::clamp(options.daily_reserve, 0, daily_quota_ - 1);
    daily_request_limit_ = daily_quota_ - daily_reserve_;
    quota_state_path_ = options.quota_state_path.empty() ? data_dir() / "vt-api-quota.json"
                                                         : std::move(options.quota_state_path);
    if (quota_state_path_.has_parent_path()) {
        fs::create_directories(quota_state_path_.parent_path());
    }
    while (!api_base_.empty() && api_base_.back() == '/') {
        api_base_.pop_back();
    }
    if (!session_) {
        support::HttpClientOptions http;
        http.ca_bundle = dev_ca_bundle().value_or(fs::path{});
        http.user_agent = user_agent();
        session_ = support::make_http_client(http);
    }
    if (!progress_) {
        progress_ = [](const std::string&) {};
    }
    // The one-line quota file, so that last_known_today() is right before the first request.
    requests_today();
}

VirusTotalClient::~VirusTotalClient() = default;

double VirusTotalClient::upload_deadline_seconds(std::uintmax_t size) const {
    return static_cast<double>(size) / upload_floor_bytes_per_second_ + answer_deadline_seconds_;
}

double VirusTotalClient::max_idle_reuse_seconds() const {
    return std::max(0.0, min_interval_ - IDLE_REUSE_MARGIN_SECONDS);
}

// Called under the rate lock, so other threads queue behind the wait. The wait ends early when the caller
// stops or the client is closed; the slot is then left as it was.
void VirusTotalClient::_wait_for_slot(const std::stop_token& stop) {
    if (has_requested_) {
        const double remaining = min_interval_ - (clock_->monotonic() - last_request_);
        if (remaining > 0) {
            // A wait under a second is not worth a line: a short interval would print one before each
            // request.
            if (remaining >= 1.0) {
                const std::string seconds = whole_seconds_text(remaining);
                progress_("API-Kontingent wird geschont; nächster Aufruf in " + seconds +
                          (seconds == "1" ? " Sekunde." : " Sekunden."));
            }
            if (!clock_->wait_for(remaining, stop)) {
                throw VirusTotalCancelled(CANCELLED_MESSAGE);
            }
        }
    }
    if (stop.stop_requested()) {
        throw VirusTotalCancelled(CANCELLED_MESSAGE);
    }
    last_request_ = clock_->monotonic();
    has_requested_ = true;
}

int VirusTotalClient::_reserve_daily_request(bool resent) {
    const std::lock_guard quota_lock(quota_mutex_);
    const auto now = clock_->now();
    const std::string today = support::utc_date(now);
    Json stored = support::read_json_file(quota_state_path_).value_or(Json());
    if (!stored.is_object()) {
        support::keep_damaged_file(quota_state_path_, now);
    }
    if (!stored.is_object() || json_member(stored, "date_utc") != Json(today)) {
        stored = Json{{"date_utc", today}, {"requests", 0}};
    }
    const long long used = request_count(json_member(stored, "requests"));
    if (used >= daily_request_limit_ && !resent) {
        throw VirusTotalQuotaExceeded(
            "VirusTotal-Sicherheitsgrenze erreicht: " + std::to_string(used) + "/" +
                std::to_string(daily_quota_) + " lokale Anfragen heute; " + std::to_string(daily_reserve_) +
                " Anfragen bleiben als Reserve für Aufrufe außerhalb dieser App frei. Der Lauf bleibt "
                "gespeichert und kann nach 00:00 UTC fortgesetzt werden.",
            std::nullopt, std::max(MIN_LOCAL_LIMIT_PAUSE, support::seconds_until_utc_midnight(now)));
    }
    const long long counted = used + 1;
    // The two own members first, then whatever else a file of the same day carried.
    Json updated = Json::object();
    updated["date_utc"] = today;
    updated["requests"] = counted;
    for (const auto& [name, value] : stored.items()) {
        if (name != "date_utc" && name != "requests") {
            updated[name] = value;
        }
    }
    support::JsonWriteOptions layout;
    layout.layout = support::JsonLayout::one_line;
    layout.temp_path = quota_state_path_;
    layout.temp_path += ".tmp";
    support::write_json_file(quota_state_path_, updated, layout);
    ++requests_counted_;
    remember_today(today, counted);
    progress_("VirusTotal-Anfrage " + std::to_string(counted) + "/" + std::to_string(daily_quota_) +
              " heute; automatischer Stopp bei " + std::to_string(daily_request_limit_) +
              ", höchstens 3 Anfragen/Minute.");
    return static_cast<int>(counted);
}

namespace {

std::string error_message(const support::HttpResponse& response) {
    const auto body = support::parse_json(response.body);
    if (body) {
        const Json& error = json_member(*body, "error");
        if (error.is_object()) {
            std::string text = json_text(json_member(error, "message"));
            if (text.empty()) {
                text = json_text(json_member(error, "code"));
            }
            if (!text.empty()) {
                return text;
            }
        }
    }
    return "VirusTotal meldet HTTP " + std::to_string(response.status) + ".";
}

}  // namespace

int VirusTotalClient::take_request_slot(const std::stop_token& stop) {
    std::unique_lock lock(rate_lock_, std::defer_lock);
    while (!lock.try_lock_for(QUEUE_POLL)) {
        if (stop.stop_requested()) {
            throw VirusTotalCancelled(CANCELLED_MESSAGE);
        }
    }
    _wait_for_slot(stop);
    return _reserve_daily_request();
}

support::HttpRequest VirusTotalClient::service_request(const std::string& method, const std::string& endpoint,
                                                       double timeout, support::HttpRequest extra) const {
    support::HttpRequest request = std::move(extra);
    request.method = method;
    request.url = has_prefix(endpoint, "https://") ? endpoint : api_base_ + endpoint;
    if (endpoint == OVERALL_QUOTAS_ENDPOINT) {
        request.url = api_base_ + "/users/" + api_key_ + "/overall_quotas";
    }
    std::erase_if(request.headers, [](const auto& header) {
        const std::string name = support::to_lower_ascii(header.first);
        return name == "accept" || name == "x-apikey";
    });
    request.headers.emplace_back("accept", "application/json");
    request.headers.emplace_back("x-apikey", api_key_);
    request.connect_timeout_seconds = timeout;
    request.read_timeout_seconds = timeout;
    if (request.total_timeout_seconds <= 0) {
        request.total_timeout_seconds = answer_deadline_seconds_;
    }
    request.max_idle_reuse_seconds = max_idle_reuse_seconds();
    return request;
}

void VirusTotalClient::raise_for_status(const support::HttpResponse& response, const std::string& method,
                                        const std::string& endpoint, int used_today) const {
    const std::string message = without_key(error_message(response), api_key_);
    const int status = response.status;
    // "Not found" is the service's normal answer for a file it has not seen: nothing is wrong.
    support::log(status == 404 ? support::LogLevel::info : support::LogLevel::warning,
                 "VirusTotal-Anfrage " + method + " " + loggable_endpoint(endpoint) + ": HTTP " +
                     std::to_string(status) + " – " + message);
    if (status == 404) {
        throw VirusTotalNotFound(message, status);
    }
    if (status == 401 || status == 403) {
        throw VirusTotalUnauthorized(message, status);
    }
    if (status != 429) {
        throw VirusTotalError(message, status);
    }
    const bool limit_reached = used_today >= daily_request_limit_;
    long long retry = retry_after_seconds(response);
    if (limit_reached) {
        retry = std::max(DAILY_LIMIT_PAUSE_SECONDS, support::seconds_until_utc_midnight(clock_->now()));
    }
    std::string text = "VirusTotal-Kontingent überschritten (lokaler Zähler: " + std::to_string(used_today) +
                       "/" + std::to_string(daily_quota_) + " heute). " + message +
                       " Das kann das Minuten-, Tages- oder ein außerhalb dieser App verwendetes Kontingent "
                       "sein. ";
    if (limit_reached) {
        text += "Die lokale Sicherheitsgrenze " + std::to_string(daily_request_limit_) + "/" +
                std::to_string(daily_quota_) +
                " ist erreicht; der Lauf bleibt bis nach 00:00 UTC gespeichert.";
    } else if (retry >= DAILY_LIMIT_PAUSE_SECONDS) {
        // A pause this long stops the run instead of being waited out: promise no retry.
        text += "VirusTotal verlangt eine Pause von " + std::to_string(retry) +
                " Sekunden; darauf wird nicht gewartet, es wird nicht automatisch erneut versucht.";
    } else {
        text += "Ein kurzzeitiges Limit wird unter Beachtung von Retry-After erneut versucht.";
    }
    throw VirusTotalQuotaExceeded(text, status, retry == 0 ? DEFAULT_QUOTA_PAUSE_SECONDS : retry);
}

support::HttpResponse VirusTotalClient::request(const std::string& method, const std::string& endpoint,
                                                double timeout, support::HttpRequest extra) {
    // The caller's stop and close() both end the wait for the lock, the pacing wait and the exchange.
    std::stop_source stopper;
    const std::stop_callback by_caller(extra.cancel, [&stopper] { stopper.request_stop(); });
    const std::stop_callback by_close(closing_token(), [&stopper] { stopper.request_stop(); });
    const std::stop_token stop = stopper.get_token();

    const int used_today = take_request_slot(stop);
    support::HttpRequest outgoing = service_request(method, endpoint, timeout, std::move(extra));
    outgoing.cancel = stop;
    outgoing.on_resend = [this] { _reserve_daily_request(true); };

    support::HttpResponse response;
    try {
        response = session_->send(outgoing);
    } catch (const support::HttpError& error) {
        if (error.kind == support::HttpError::Kind::cancelled) {
            support::log_info("VirusTotal-Anfrage " + method + " " + loggable_endpoint(endpoint) +
                              " wurde abgebrochen.");
            throw VirusTotalCancelled(CANCELLED_MESSAGE);
        }
        if (error.kind == support::HttpError::Kind::too_large) {
            // The service answered, but more than an answer of it can be: not a reason to ask again.
            support::log_warning("VirusTotal-Anfrage " + method + " " + loggable_endpoint(endpoint) +
                                 ": Antwort zu groß – " + error.what());
            throw VirusTotalError("VirusTotal lieferte eine zu große Antwort; sie wurde nicht gelesen (" +
                                      std::string(error.what()) + ")",
                                  error.status > 0 ? std::optional<int>(error.status) : std::nullopt);
        }
        support::log_warning("VirusTotal-Anfrage " + method + " " + loggable_endpoint(endpoint) +
                             " ohne Antwort: " + error.what());
        throw VirusTotalUnreachable(std::string("VirusTotal ist nicht erreichbar: ") + error.what());
    }
    if (response.status >= 400) {
        raise_for_status(response, method, endpoint, used_today);
    }
    return response;
}

nlohmann::ordered_json VirusTotalClient::parse_body(const support::HttpResponse& response) const {
    auto body = support::parse_json(response.body);
    if (!body || !body->is_object()) {
        throw VirusTotalError(
            "VirusTotal lieferte eine unlesbare Antwort (HTTP " + std::to_string(response.status) + ").",
            response.status);
    }
    return std::move(*body);
}

namespace {

support::HttpRequest stoppable(std::stop_token cancel) {
    support::HttpRequest request;
    request.cancel = std::move(cancel);
    return request;
}

}  // namespace

FileReport VirusTotalClient::get_file_report(const std::string& file_hash, std::stop_token cancel) {
    const auto response = request("GET", "/files/" + file_hash, 60, stoppable(std::move(cancel)));
    const Json body = parse_body(response);
    FileReport report;
    try {
        report = FileReport::from_api(body);
    } catch (const nlohmann::json::exception&) {
        throw VirusTotalError(
            "VirusTotal lieferte eine unlesbare Antwort (HTTP " + std::to_string(response.status) + ").",
            response.status);
    }
    if (on_report_) {
        on_report_(report);
    }
    return report;
}

std::string VirusTotalClient::request_reanalysis(const std::string& file_hash, std::stop_token cancel) {
    return analysis_id_of(
        parse_body(request("POST", "/files/" + file_hash + "/analyse", 60, stoppable(std::move(cancel)))));
}

nlohmann::ordered_json VirusTotalClient::get_analysis(const std::string& analysis_id,
                                                      std::stop_token cancel) {
    return parse_body(request("GET", "/analyses/" + analysis_id, 60, stoppable(std::move(cancel))));
}

std::string VirusTotalClient::upload_file(const fs::path& file_path, std::stop_token cancel) {
    const std::uintmax_t size = fs::file_size(file_path);
    const int requests = upload_request_count(size);
    if (requests == 0) {
        throw VirusTotalError("VirusTotal akzeptiert diese Dateigröße nicht.");
    }
    std::string target = "/files";
    if (requests == 2) {
        target = json_text(
            json_member(parse_body(request("GET", "/files/upload_url", 60, stoppable(cancel))), "data"));
        if (!has_prefix(target, "https://")) {
            throw VirusTotalError("VirusTotal lieferte keine sichere Upload-URL.");
        }
    }
    support::HttpRequest upload = stoppable(std::move(cancel));
    upload.total_timeout_seconds = upload_deadline_seconds(size);
    support::MultipartFile part;
    part.field_name = "file";
    part.path = file_path;
    part.file_name = support::path_to_utf8(file_path.filename());
    part.content_type = "application/octet-stream";
    upload.multipart_file = std::move(part);
    return analysis_id_of(parse_body(request("POST", target, UPLOAD_TIMEOUT_SECONDS, std::move(upload))));
}

nlohmann::ordered_json VirusTotalClient::wait_for_analysis(const std::string& analysis_id,
                                                           double timeout_seconds, std::stop_token cancel,
                                                           const ProgressText& progress) {
    const ProgressText& report = progress ? progress : progress_;
    const double deadline = clock_->monotonic() + timeout_seconds;
    // No pause of its own: the pacing spaces the polls by the minimum interval.
    while (clock_->monotonic() < deadline) {
        if (cancel.stop_requested()) {
            throw VirusTotalCancelled("Automatiklauf wurde abgebrochen.");
        }
        Json body;
        try {
            body = get_analysis(analysis_id, cancel);
        } catch (const VirusTotalError&) {
            if (cancel.stop_requested()) {
                throw VirusTotalCancelled("Automatiklauf wurde abgebrochen.");
            }
            throw;
        }
        const std::string status = without_key(
            json_text(json_member(json_member(json_member(body, "data"), "attributes"), "status")), api_key_);
        std::string message = "VirusTotal-Analyse: ";
        message += status.empty() ? std::string("Status wird ermittelt") : analysis_status_label(status);
        report(message);
        if (status == "completed") {
            return body;
        }
        if (status == "error" || status == "failed") {
            std::string failure = "Analyse endete mit Status „";
            failure += analysis_status_label(status);
            failure += "“.";
            throw VirusTotalError(failure);
        }
    }
    throw VirusTotalError("Zeitüberschreitung beim Warten auf die Analyse.");
}

std::stop_token VirusTotalClient::closing_token() {
    std::lock_guard lock(closing_mutex_);
    return closing_.get_token();
}

void VirusTotalClient::close() {
    {
        std::lock_guard lock(closing_mutex_);
        closing_.request_stop();
        closing_ = std::stop_source();  // requests after the close start afresh
    }
    session_->close();
}

int VirusTotalClient::upload_request_count(std::uintmax_t size) {
    if (size > MAX_UPLOAD_BYTES) {
        return 0;
    }
    return size > DIRECT_UPLOAD_BYTES ? 2 : 1;
}

double VirusTotalClient::paced_interval(double requested) {
    return std::max(0.0, dev_min_interval().value_or(requested));
}

long long VirusTotalClient::read_requests_today(const fs::path& quota_file, support::TimePoint now) {
    const Json stored = support::read_json_file(quota_file).value_or(Json());
    if (!stored.is_object() || json_member(stored, "date_utc") != Json(support::utc_date(now))) {
        return 0;
    }
    return request_count(json_member(stored, "requests"));
}

long long VirusTotalClient::requests_today() {
    const std::lock_guard quota_lock(quota_mutex_);
    const auto now = clock_->now();
    const long long count = read_requests_today(quota_state_path_, now);
    remember_today(support::utc_date(now), count);
    return count;
}

void VirusTotalClient::remember_today(const std::string& utc_date, long long count) {
    const std::lock_guard lock(known_mutex_);
    known_date_ = utc_date;
    known_count_ = count;
}

long long VirusTotalClient::last_known_today() const {
    const std::lock_guard lock(known_mutex_);
    return known_date_ == support::utc_date(clock_->now()) ? known_count_ : 0;
}

long long VirusTotalClient::raise_requests_today(long long count) {
    const std::lock_guard quota_lock(quota_mutex_);
    const std::string today = support::utc_date(clock_->now());
    Json stored = support::read_json_file(quota_state_path_).value_or(Json());
    if (!stored.is_object() || json_member(stored, "date_utc") != Json(today)) {
        stored = Json{{"date_utc", today}, {"requests", 0}};
    }
    const long long used = request_count(json_member(stored, "requests"));
    const long long target = clamp_count(static_cast<long double>(count));
    if (target <= used) {
        return used;
    }
    Json updated = Json::object();
    updated["date_utc"] = today;
    updated["requests"] = target;
    for (const auto& [name, value] : stored.items()) {
        if (name != "date_utc" && name != "requests") {
            updated[name] = value;
        }
    }
    support::JsonWriteOptions layout;
    layout.layout = support::JsonLayout::one_line;
    layout.temp_path = quota_state_path_;
    layout.temp_path += ".tmp";
    support::write_json_file(quota_state_path_, updated, layout);
    remember_today(today, target);
    support::log_info("Lokaler Tageszähler auf den Stand von VirusTotal angehoben: " + std::to_string(used) +
                      " → " + std::to_string(target) + " Anfragen heute.");
    return target;
}

nlohmann::ordered_json VirusTotalClient::get_overall_quotas(std::stop_token cancel) {
    // Texts that may carry the address (a transport's message) lose the key before they are raised.
    const auto keyless = [this](const VirusTotalError& error) { return without_key(error.what(), api_key_); };
    try {
        return parse_body(request("GET", OVERALL_QUOTAS_ENDPOINT, 60, stoppable(std::move(cancel))));
    } catch (const VirusTotalQuotaExceeded& error) {
        throw VirusTotalQuotaExceeded(keyless(error), error.status_code, error.retry_after_seconds);
    } catch (const VirusTotalNotFound& error) {
        throw VirusTotalNotFound(keyless(error), error.status_code);
    } catch (const VirusTotalUnauthorized& error) {
        throw VirusTotalUnauthorized(keyless(error), error.status_code);
    } catch (const VirusTotalUnreachable& error) {
        throw VirusTotalUnreachable(keyless(error));
    } catch (const VirusTotalError& error) {
        throw VirusTotalError(keyless(error), error.status_code);
    }
}

}  // namespace mcd::core
