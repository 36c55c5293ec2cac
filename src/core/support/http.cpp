#include "core/support/http.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <mutex>
#include <stop_token>

#include "core/support/http_curl_handles.h"
#include "core/support/http_errors.h"
#include "core/support/text.h"

namespace mcd::support {

namespace fs = std::filesystem;

std::optional<std::string> find_header(const HttpHeaders& headers, std::string_view name) {
    const std::string wanted = to_lower_ascii(name);
    for (const auto& [key, value] : headers) {
        if (to_lower_ascii(key) == wanted) {
            return value;
        }
    }
    return std::nullopt;
}

namespace curl {

void ensure_global_init() {
    struct Global {
        Global() { curl_global_init(CURL_GLOBAL_DEFAULT); }
        ~Global() { curl_global_cleanup(); }
        Global(const Global&) = delete;
        Global& operator=(const Global&) = delete;
    };
    static Global global;
}

}  // namespace curl

namespace {

constexpr std::string_view ALLOWED_PROTOCOLS = "http,https";

bool is_redirect_status(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Credentials meant for one server must not travel to another one a redirect points at.
bool is_credential_header(const std::string& name) {
    const std::string lower = to_lower_ascii(name);
    return lower == "authorization" || lower == "proxy-authorization" || lower == "cookie" ||
           lower == "x-apikey";
}

bool is_body_header(const std::string& name) {
    const std::string lower = to_lower_ascii(name);
    return lower == "content-type" || lower == "content-length" || lower == "content-encoding";
}

std::string_view trim_http(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// The state of one hop: what arrived so far and what the callbacks decided.
struct Transfer {
    const HttpRequest* request = nullptr;
    bool may_redirect = false;

    int status = 0;
    HttpHeaders headers;
    bool headers_complete = false;
    bool redirect_hop = false;  // a redirect we follow: its body is dropped
    std::string body;

    int sends = 0;  // how often libcurl began to send this hop's request
    bool stopped = false;
    bool too_large = false;
    std::exception_ptr error;

    void begin_response(std::string_view status_line) {
        status = 0;
        headers.clear();
        headers_complete = false;
        redirect_hop = false;
        const auto blank = status_line.find(' ');
        if (blank != std::string_view::npos) {
            int value = 0;
            for (std::size_t i = blank + 1;
                 i < status_line.size() && status_line[i] >= '0' && status_line[i] <= '9'; ++i) {
                value = value * 10 + (status_line[i] - '0');
            }
            status = value;
        }
    }

    // Called at the blank line after a response's headers; false stops the transfer.
    bool end_of_headers() {
        headers_complete = true;
        if (status < 200) {
            return true;  // an interim response such as 100 Continue; the real one follows
        }
        if (may_redirect && is_redirect_status(status) && find_header(headers, "location")) {
            redirect_hop = true;
            return true;
        }
        if (!request->on_body) {
            if (auto length = find_header(headers, "content-length")) {
                try {
                    if (std::stoull(*length) > request->max_body_bytes) {
                        too_large = true;
                        return false;
                    }
                } catch (const std::exception&) {
                    // an unreadable length is left to curl
                }
            }
        }
        if (request->on_response_start && !request->on_response_start(status, headers)) {
            stopped = true;
            return false;
        }
        return true;
    }

    void header_line(std::string_view line) {
        if (line.substr(0, 5) == "HTTP/") {
            begin_response(line);
            return;
        }
        if (headers_complete) {
            return;  // trailers of a chunked body
        }
        if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
            headers.back().second += ' ';
            headers.back().second += trim_http(line);
            return;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            return;
        }
        headers.emplace_back(std::string(trim_http(line.substr(0, colon))),
                             std::string(trim_http(line.substr(colon + 1))));
    }
};

std::size_t on_header_data(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    try {
        std::string_view line(data, length);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            return transfer->end_of_headers() ? length : 0;
        }
        transfer->header_line(line);
        return length;
    } catch (...) {
        transfer->error = std::current_exception();
        return 0;
    }
}

// libcurl calls this each time it is about to send the request on a connection. A second call within one
// hop is libcurl's own resend on a fresh connection after a reused one closed without an answer; the
// server may have taken the first one all the same, so the caller hears of it.
int on_request_start(void* user, char*, char*, int, int) {
    auto* transfer = static_cast<Transfer*>(user);
    if (++transfer->sends > 1 && transfer->request->on_resend) {
        try {
            transfer->request->on_resend();
        } catch (...) {
            transfer->error = std::current_exception();
            return CURL_PREREQFUNC_ABORT;
        }
    }
    return CURL_PREREQFUNC_OK;
}

std::size_t on_body_data(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (transfer->redirect_hop) {
        return length;
    }
    try {
        const std::string_view chunk(data, length);
        if (transfer->request->on_body) {
            if (!transfer->request->on_body(chunk)) {
                transfer->stopped = true;
                return 0;
            }
            return length;
        }
        if (transfer->body.size() + length > transfer->request->max_body_bytes) {
            transfer->too_large = true;
            return 0;
        }
        transfer->body.append(chunk);
        return length;
    } catch (...) {
        transfer->error = std::current_exception();
        return 0;
    }
}

class CurlHttpClient final : public HttpClient {
  public:
    explicit CurlHttpClient(HttpClientOptions options) : options_(std::move(options)) {
        curl::ensure_global_init();
    }

    HttpResponse send(const HttpRequest& request) override {
        if (request.cancel.stop_requested()) {
            throw cancelled_error();
        }
        Lease lease(*this);
        return run(lease, request);
    }

    void close() override {
        std::lock_guard lock(mutex_);
        idle_.clear();
        ++epoch_;
        for (Lease* lease : active_) {
            lease->closed = true;
            curl_multi_wakeup(lease->connection.multi.get());
        }
    }

  private:
    // An easy handle keeps the options of one request; its multi handle keeps the open connections and
    // lets a transfer be ended from another thread (curl_multi_wakeup is safe to call from any thread).
    struct Connection {
        curl::EasyHandle easy;
        curl::MultiHandle multi;
        std::chrono::steady_clock::time_point last_used{};  // end of its last transfer
    };

    // One connection per client keeps its connections open between requests; a thread that finds it
    // busy gets one of its own, which joins the idle list afterwards. Leases in use are listed so that
    // close() can reach their transfers.
    struct Lease {
        explicit Lease(CurlHttpClient& client) : owner(client) {
            std::lock_guard lock(owner.mutex_);
            epoch = owner.epoch_;
            if (!owner.idle_.empty()) {
                connection = std::move(owner.idle_.back());
                owner.idle_.pop_back();
            }
            if (!connection.easy) {
                connection.easy.reset(curl_easy_init());
                connection.multi.reset(curl_multi_init());
            }
            if (!connection.easy || !connection.multi) {
                throw HttpError(HttpError::Kind::other, "Die HTTP-Verbindung kann nicht angelegt werden.");
            }
            owner.active_.push_back(this);
        }
        ~Lease() {
            std::lock_guard lock(owner.mutex_);
            std::erase(owner.active_, this);
            if (epoch == owner.epoch_ && !closed) {
                owner.idle_.push_back(std::move(connection));
            }
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        CurlHttpClient& owner;
        Connection connection;
        unsigned long epoch = 0;
        std::atomic<bool> closed{false};
    };

    static HttpError cancelled_error() {
        return HttpError(HttpError::Kind::cancelled, "Die Übertragung wurde abgebrochen.");
    }

    // Runs the prepared transfer. curl's own progress callback may stay silent for a second while nothing
    // moves; waiting on the multi handle instead lets a stop request or close() wake the loop at once.
    static CURLcode drive(Lease& lease, const std::stop_token& cancel) {
        CURLM* multi = lease.connection.multi.get();
        CURL* easy = lease.connection.easy.get();
        curl::Attachment attached(multi, easy);
        if (!attached.ok()) {
            throw HttpError(HttpError::Kind::other, "Die HTTP-Verbindung kann nicht eingerichtet werden.");
        }
        const std::stop_callback wake(cancel, [multi] { curl_multi_wakeup(multi); });
        for (;;) {
            if (cancel.stop_requested() || lease.closed) {
                throw cancelled_error();
            }
            int running = 0;
            CURLMcode code = curl_multi_perform(multi, &running);
            if (code == CURLM_OK && running == 0) {
                int left = 0;
                while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                        return message->data.result;
                    }
                }
                return CURLE_GOT_NOTHING;
            }
            if (code == CURLM_OK) {
                code = curl_multi_poll(multi, nullptr, 0, POLL_MILLISECONDS, nullptr);
            }
            if (code != CURLM_OK) {
                throw HttpError(HttpError::Kind::other,
                                std::string("HTTP-Fehler: ") + curl_multi_strerror(code));
            }
        }
    }

    HttpResponse run(Lease& lease, const HttpRequest& request) {
        CURL* handle = lease.connection.easy.get();
        std::string url = request.url;
        std::string method = request.method.empty() ? "GET" : request.method;
        HttpHeaders headers = request.headers;
        bool send_body = true;
        for (int hop = 0;; ++hop) {
            Transfer transfer;
            transfer.request = &request;
            transfer.may_redirect = request.follow_redirects;
            perform(lease, request, transfer, url, method, headers, send_body);

            HttpResponse response;
            response.status = transfer.status;
            response.headers = std::move(transfer.headers);
            char* effective = nullptr;
            curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
            response.effective_url = effective != nullptr ? effective : url;
            if (transfer.stopped) {
                response.stopped = true;
                return response;
            }
            if (!transfer.redirect_hop) {
                response.body = std::move(transfer.body);
                return response;
            }

            char* next = nullptr;
            curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &next);
            if (next == nullptr || *next == '\0') {
                throw HttpError(HttpError::Kind::redirect_refused, "Weiterleitung ohne gültiges Ziel.");
            }
            const std::string next_url = next;
            if (hop + 1 > request.max_redirects) {
                throw HttpError(HttpError::Kind::redirect_refused, "Zu viele Weiterleitungen.");
            }
            if (request.on_redirect && !request.on_redirect(next_url, transfer.status)) {
                throw HttpError(HttpError::Kind::redirect_refused,
                                "Weiterleitung nach " + next_url + " wurde nicht verfolgt.");
            }
            // As browsers do: 301 and 302 turn a POST into a GET, 303 turns everything but HEAD into a GET.
            const bool to_get = (transfer.status == 303 && method != "HEAD") ||
                                ((transfer.status == 301 || transfer.status == 302) && method == "POST");
            if (to_get) {
                method = "GET";
                send_body = false;
                std::erase_if(headers, [](const auto& header) { return is_body_header(header.first); });
            }
            if (!(curl::origin_of(next_url) == curl::origin_of(url))) {
                std::erase_if(headers, [](const auto& header) { return is_credential_header(header.first); });
            }
            url = next_url;
        }
    }

    void perform(Lease& lease, const HttpRequest& request, Transfer& transfer, const std::string& url,
                 const std::string& method, const HttpHeaders& headers, bool send_body) {
        CURL* handle = lease.connection.easy.get();
        curl_easy_reset(handle);  // drops the previous request's options; the multi handle keeps connections
        char error_buffer[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
        // The buffer lives on this stack frame: the handle must not point at it once the frame is gone.
        struct ErrorBufferReset {
            CURL* handle;
            ~ErrorBufferReset() { curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr); }
        } const error_buffer_reset{handle};
        set_connection_options(handle, request, url);
        set_reuse_options(lease, request);
        const curl::HeaderList header_list = header_list_of(headers);
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get());
        const curl::Mime mime = set_method_and_body(handle, request, method, send_body);

        curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, &on_request_start);
        curl_easy_setopt(handle, CURLOPT_PREREQDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header_data);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body_data);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);

        const CURLcode code = drive(lease, request.cancel);
        lease.connection.last_used = std::chrono::steady_clock::now();
        if (transfer.error) {
            std::rethrow_exception(transfer.error);
        }
        if (transfer.stopped) {
            return;  // a callback said stop: that is the caller's wish, not a failure
        }
        if (transfer.too_large) {
            throw HttpError(
                HttpError::Kind::too_large,
                "Die Antwort ist größer als " + std::to_string(request.max_body_bytes) + " Bytes.",
                transfer.status);
        }
        if (code != CURLE_OK) {
            throw curl::transport_error(handle, code, error_buffer, url, request);
        }
    }

    // Address, protocols, TLS verification and time limits of one hop.
    void set_connection_options(CURL* handle, const HttpRequest& request, const std::string& url) const {
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        if (curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, ALLOWED_PROTOCOLS.data()) != CURLE_OK ||
            curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) != CURLE_OK ||
            curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) != CURLE_OK) {
            throw HttpError(HttpError::Kind::other, "Die HTTP-Verbindung kann nicht eingerichtet werden.");
        }
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
        if (!options_.ca_bundle.empty()) {
            curl_easy_setopt(handle, CURLOPT_CAINFO, native_text(options_.ca_bundle).c_str());
        }
        curl_easy_setopt(handle, CURLOPT_USERAGENT, options_.user_agent.c_str());
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(request.connect_timeout_seconds));
        // The read limit: abort when less than one byte arrived during the whole read time.
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, whole_seconds(request.read_timeout_seconds));
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, milliseconds(request.total_timeout_seconds));
    }

    // libcurl judges a connection's idle time in whole seconds only; the exact rule is applied here with
    // the connection's own idle time, and libcurl's as a second guard.
    static void set_reuse_options(Lease& lease, const HttpRequest& request) {
        if (request.max_idle_reuse_seconds < 0) {
            return;
        }
        CURL* handle = lease.connection.easy.get();
        curl_easy_setopt(handle, CURLOPT_MAXAGE_CONN,
                         static_cast<long>(std::floor(request.max_idle_reuse_seconds)));
        const std::chrono::duration<double> idle =
            std::chrono::steady_clock::now() - lease.connection.last_used;
        if (idle.count() > request.max_idle_reuse_seconds) {
            curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);
        }
    }

    static curl::HeaderList header_list_of(const HttpHeaders& headers) {
        curl::HeaderList header_list;
        for (const auto& [name, value] : headers) {
            if (name.empty() || name.find_first_of("\r\n:") != std::string::npos ||
                value.find_first_of("\r\n") != std::string::npos) {
                throw HttpError(HttpError::Kind::other, "Ungültiger HTTP-Header in der Anfrage.");
            }
            // "Name;" is curl's way of sending a header with an empty value.
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            if (!header_list.append(line)) {
                throw HttpError(HttpError::Kind::other, "Nicht genug Speicher für die Anfrage.");
            }
        }
        return header_list;
    }

    // The method and, for the others than GET and HEAD, the body; the returned form must outlive the
    // transfer.
    curl::Mime set_method_and_body(CURL* handle, const HttpRequest& request, const std::string& method,
                                   bool send_body) const {
        curl::Mime mime;
        if (method == "GET") {
            curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        } else if (method == "HEAD") {
            curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
        } else {
            if (method != "POST") {
                curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
            }
            if (send_body && request.multipart_file) {
                mime = make_mime(handle, *request.multipart_file);
                curl_easy_setopt(handle, CURLOPT_MIMEPOST, mime.get());
            } else if (method == "POST" || (send_body && !request.body.empty())) {
                const std::string& body = send_body ? request.body : empty_body_;
                curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
                curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
            }
        }
        return mime;
    }

    static curl::Mime make_mime(CURL* handle, const MultipartFile& file) {
        const std::string shown = path_to_utf8(file.path.filename());
        {
            std::ifstream probe(file.path, std::ios::binary);
            std::error_code ec;
            if (!probe || fs::is_directory(file.path, ec)) {
                throw HttpError(HttpError::Kind::file, "Datei kann nicht gelesen werden: " + shown);
            }
        }
        curl::Mime mime(curl_mime_init(handle));
        curl_mimepart* part = mime ? curl_mime_addpart(mime.get()) : nullptr;
        if (part == nullptr) {
            throw HttpError(HttpError::Kind::other, "Nicht genug Speicher für die Anfrage.");
        }
        const std::string file_name = file.file_name.empty() ? shown : file.file_name;
        if (curl_mime_name(part, file.field_name.c_str()) != CURLE_OK ||
            curl_mime_filedata(part, native_text(file.path).c_str()) != CURLE_OK ||
            curl_mime_filename(part, file_name.c_str()) != CURLE_OK ||
            curl_mime_type(part, file.content_type.c_str()) != CURLE_OK) {
            throw HttpError(HttpError::Kind::file, "Datei kann nicht gelesen werden: " + shown);
        }
        return mime;
    }

    static long milliseconds(double seconds) {
        return seconds > 0 ? std::max(1L, static_cast<long>(std::llround(seconds * 1000))) : 0L;
    }

    static long whole_seconds(double seconds) { return std::max(1L, static_cast<long>(std::ceil(seconds))); }

    static std::string native_text(const fs::path& path) {
#ifdef _WIN32
        return path_to_utf8(path);  // libcurl on Windows takes UTF-8 file names
#else
        return path.native();
#endif
    }

    static constexpr long POLL_MILLISECONDS = 250;  // only a safety net: stops and close() wake the wait

    HttpClientOptions options_;
    std::mutex mutex_;
    std::vector<Connection> idle_;
    std::vector<Lease*> active_;
    unsigned long epoch_ = 0;
    const std::string empty_body_;
};

}  // namespace

std::shared_ptr<HttpClient> make_http_client(const HttpClientOptions& options) {
    return std::make_shared<CurlHttpClient>(options);
}

}  // namespace mcd::support
