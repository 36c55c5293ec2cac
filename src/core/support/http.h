#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mcd::support {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The first header of that name (compared without regard to letter case), or nothing.
std::optional<std::string> find_header(const HttpHeaders& headers, std::string_view name);

struct MultipartFile {
    std::string field_name = "file";
    std::filesystem::path path;  // streamed from disk, never loaded whole
    std::string file_name;       // name sent in the part
    std::string content_type = "application/octet-stream";
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;        // of the final response
    std::string body;           // empty when the body was streamed to `on_body`
    std::string effective_url;  // after redirects
    bool stopped = false;       // a callback asked to stop the transfer

    std::optional<std::string> header(std::string_view name) const { return find_header(headers, name); }
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::string body;                             // sent as is for POST/PUT when there is no multipart file
    std::optional<MultipartFile> multipart_file;  // multipart/form-data with one file part

    double connect_timeout_seconds = 60;  // TCP and TLS handshake
    double read_timeout_seconds = 60;     // longest wait for further response data
    // Longest time for the whole exchange of one hop, however steadily data arrives; 0: no limit. Ends
    // with HttpError::Kind::read_timeout.
    double total_timeout_seconds = 0;
    // A kept connection idle for longer than this is not reused (a fresh one is opened), so that a
    // request is never sent into a connection the server has closed meanwhile; negative: libcurl's rule.
    double max_idle_reuse_seconds = -1;

    // Redirects are off unless asked for; each hop is shown to `on_redirect` before it is followed, and
    // a false answer ends the request with HttpError::Kind::redirect_refused.
    bool follow_redirects = false;
    int max_redirects = 10;
    std::function<bool(const std::string& next_url, int status)> on_redirect;

    // Called once with the final response's status and headers before any body data; false stops the
    // transfer (the response then has `stopped` set and no body).
    std::function<bool(int status, const HttpHeaders& headers)> on_response_start;
    // Streams the body instead of collecting it; false stops the transfer (`stopped` set).
    std::function<bool(std::string_view chunk)> on_body;
    // Cap for a collected body; above it the request fails with HttpError::Kind::too_large.
    std::size_t max_body_bytes = 64u * 1024u * 1024u;

    // Called on the sending thread when the transport sends this request again on its own: libcurl
    // repeats a request on a fresh connection when a kept-alive connection it reused closed without an
    // answer, and the server may have taken the first one. Whoever counts requests counts this one too.
    // An exception thrown here ends the request with it.
    std::function<void()> on_resend;

    // A stop request ends the exchange in any phase (connecting, sending, waiting, receiving) within a
    // fraction of a second, with HttpError::Kind::cancelled; a request stopped before it starts sends
    // nothing.
    std::stop_token cancel;
};

// A transport failure: no answer at all, or one that could not be read completely. Its text is German
// and never contains header values (so never the API key).
class HttpError : public std::runtime_error {
  public:
    enum class Kind {
        resolve,           // host name unknown
        connect,           // refused or unreachable
        connect_timeout,   // no connection (TCP or TLS) within the connect limit
        read_timeout,      // connected, but the server stopped sending
        tls,               // certificate or handshake problem
        too_large,         // collected body above max_body_bytes
        redirect_refused,  // on_redirect said no, or too many redirects
        file,              // the multipart file could not be read
        cancelled,         // the request's stop token, or close() of the client, ended it
        other,
    };
    HttpError(Kind error_kind, const std::string& message, int answer_status = 0)
        : std::runtime_error(message), kind(error_kind), status(answer_status) {}
    Kind kind;
    int status;  // the status of the answer that was cut off (too_large), else 0
};

struct HttpClientOptions {
    std::filesystem::path ca_bundle;  // extra trusted certificates (PEM); empty: the system's store
    std::string user_agent;           // empty: no User-Agent header
};

// The only network path of the program. TLS verification is always on. One client keeps its connections
// open between requests; several threads may send at once (each gets a connection of its own).
class HttpClient {
  public:
    virtual ~HttpClient() = default;
    // Throws HttpError for transport failures; HTTP error statuses are ordinary responses.
    virtual HttpResponse send(const HttpRequest& request) = 0;
    // Drops the kept connections and ends every exchange in flight on other threads (their send throws
    // HttpError::Kind::cancelled). Safe to call from any thread; later requests open new connections.
    virtual void close() = 0;
};

// The libcurl implementation.
std::shared_ptr<HttpClient> make_http_client(const HttpClientOptions& options = {});

}  // namespace mcd::support
