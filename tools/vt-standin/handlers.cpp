#include "handlers.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <regex>
#include <stdexcept>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

namespace mcd::standin {
namespace {

constexpr const char* API_PREFIX = "/api/v3";

// Incremental SHA-256, so uploads are hashed while they arrive.
class Sha256 {
  public:
    Sha256() : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
        if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
            throw std::runtime_error("SHA-256 is not available");
        }
    }
    void update(const char* data, std::size_t size) { EVP_DigestUpdate(context_.get(), data, size); }
    std::string hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context_.get(), digest, &length);
        static constexpr char DIGITS[] = "0123456789abcdef";
        std::string text;
        for (unsigned int i = 0; i < length; ++i) {
            text += DIGITS[digest[i] >> 4];
            text += DIGITS[digest[i] & 0x0f];
        }
        return text;
    }

  private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
};

std::string dump(const Json& body) {
    return body.dump(4, ' ', false, Json::error_handler_t::replace);
}

void json_answer(httplib::Response& response, int status, const Json& body) {
    response.status = status;
    response.set_content(dump(body), "application/json");
}

void error_answer(httplib::Response& response, int status, const std::string& code,
                  const std::string& message) {
    Json error = Json::object();
    error["code"] = code;
    error["message"] = message;
    json_answer(response, status, Json{{"error", std::move(error)}});
}

void not_found(httplib::Response& response, const std::string& message) {
    error_answer(response, 404, "NotFoundError", message);
}

// Ends the exchange without an answer: the client sees the connection close.
void drop_connection(const httplib::Request& request) {
    if (request.ssl != nullptr) {
        const int fd = SSL_get_fd(request.ssl);
        if (fd >= 0) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
}

// Answers go out in several small writes (headers, then body); without this each later write of an
// exchange waits for the client's delayed acknowledgement (about 40 ms), which every figure measured
// against the stand-in would include. Set per connection as well as on the listener, because whether an
// accepted socket inherits the option differs between systems.
void send_without_delay(const httplib::Request& request) {
    if (request.ssl != nullptr) {
        const int fd = SSL_get_fd(request.ssl);
        if (fd >= 0) {
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        }
    }
}

bool is_site_path(const std::string& path) {
    return path == "/site" || path.rfind("/site/", 0) == 0;
}

std::uint64_t declared_length(const httplib::Request& request) {
    try {
        return std::stoull(request.get_header_value("Content-Length"));
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

ApiService::ApiService(std::string api_key, ServiceState& state, FaultSet& faults, RequestLog& log,
                       const StaticSite* site)
    : api_key_(std::move(api_key)), state_(state), faults_(faults), log_(log), site_(site) {}

void ApiService::install(httplib::Server& server) {
    const auto plain = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response, Incoming{});
    };
    const auto with_body = [this](const httplib::Request& request, httplib::Response& response,
                                  const httplib::ContentReader& reader) {
        handle(request, response, read_body(request, reader));
    };
    server.Get(".*", plain);
    server.Options(".*", plain);
    server.Post(".*", with_body);
    server.Put(".*", with_body);
    server.Patch(".*", with_body);
    server.Delete(".*", with_body);
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            error_answer(response, 500, "InternalError", "The stand-in failed on this request");
        });
}

ApiService::Incoming ApiService::read_body(const httplib::Request& request,
                                           const httplib::ContentReader& reader) const {
    Incoming incoming;
    if (!request.is_multipart_form_data()) {
        incoming.body_ok = reader([&](const char*, std::size_t size) {
            incoming.body_size += size;
            return true;
        });
        return incoming;
    }

    incoming.multipart = true;
    Sha256 digest;
    UploadedFile upload;
    bool in_file_part = false;
    bool file_part_seen = false;
    std::uint64_t part_bytes = 0;
    incoming.body_ok = reader(
        [&](const httplib::MultipartFormData& part) {
            // The first part named "file" is the upload; others are counted and ignored.
            in_file_part = part.name == "file" && !file_part_seen;
            if (in_file_part) {
                file_part_seen = true;
                upload.file_name = part.filename;
            }
            return true;
        },
        [&](const char* data, std::size_t size) {
            part_bytes += size;
            if (in_file_part) {
                digest.update(data, size);
                upload.size += size;
                if (upload.head.size() < CONTENT_MARKER_WINDOW) {
                    upload.head.append(data, std::min(size, CONTENT_MARKER_WINDOW - upload.head.size()));
                }
            }
            return true;
        });
    // Multipart framing is not visible to the reader; the declared length is the body's size.
    incoming.body_size = request.has_header("Content-Length") ? declared_length(request) : part_bytes;
    if (file_part_seen) {
        upload.sha256 = digest.hex();
        incoming.upload = std::move(upload);
    }
    return incoming;
}

bool ApiService::pause(int ms) {
    if (ms <= 0) {
        return false;
    }
    std::unique_lock lock(shutdown_mutex_);
    return shutdown_signal_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return shutting_down_; });
}

void ApiService::begin_shutdown() {
    {
        const std::lock_guard lock(shutdown_mutex_);
        shutting_down_ = true;
    }
    shutdown_signal_.notify_all();
}

void ApiService::log_request(const httplib::Request& request, const Incoming& incoming, bool key_ok,
                             std::optional<int> status, const std::optional<FaultAction>& fault) {
    Json line = Json::object();
    line["method"] = request.method;
    // The key may be part of an address (the quota route takes it as the user id); it is never written.
    std::string target = request.target;
    if (!api_key_.empty()) {
        for (auto found = target.find(api_key_); found != std::string::npos;
             found = target.find(api_key_, found)) {
            target.replace(found, api_key_.size(), "{key}");
        }
    }
    line["path"] = target;
    line["key_ok"] = key_ok;
    line["body_size"] = incoming.body_size;
    if (incoming.upload) {
        line["upload_sha256"] = incoming.upload->sha256;
        line["upload_file_name"] = incoming.upload->file_name;
    }
    line["status"] = status ? Json(*status) : Json(nullptr);
    if (fault) {
        line["fault"] = fault->rule_index;
    }
    log_.append(line);
}

void ApiService::handle(const httplib::Request& request, httplib::Response& response,
                        const Incoming& incoming) {
    send_without_delay(request);
    const bool key_ok = request.has_header("x-apikey") && request.get_header_value("x-apikey") == api_key_;
    const std::optional<FaultAction> fault = faults_.match(request.method, request.target);
    if (fault && (fault->status != 0 || fault->hang || fault->close)) {
        apply_fault(request, response, incoming, key_ok, *fault);
        return;
    }
    if (fault && pause(fault->delay_ms)) {
        drop_connection(request);
        log_request(request, incoming, key_ok, std::nullopt, fault);
        return;
    }
    if (fault && fault->lose_answer) {
        // The request takes effect, but its answer never leaves: as when a connection breaks just after
        // the service took an upload.
        httplib::Response unsent;
        if (site_ != nullptr && is_site_path(request.path)) {
            site_->serve(request, unsent, request.path.substr(5));
        } else if (key_ok) {
            route(request, unsent, incoming);
        }
        log_request(request, incoming, key_ok, std::nullopt, fault);
        pause(fault->hang_ms);
        drop_connection(request);
        return;
    }

    if (site_ != nullptr && is_site_path(request.path)) {
        // A website knows no API key; the log still tells whether one was sent.
        site_->serve(request, response, request.path.substr(5));
    } else if (!key_ok) {
        error_answer(response, 401, "WrongCredentialsError", "Wrong API key");
    } else {
        ++answered_for_key_;
        route(request, response, incoming);
    }
    log_request(request, incoming, key_ok, response.status, fault);
}

void ApiService::apply_fault(const httplib::Request& request, httplib::Response& response,
                             const Incoming& incoming, bool key_ok, const FaultAction& fault) {
    const bool answers = !fault.hang && !fault.close;
    // Logged before any waiting, so a test sees the request arrive while it hangs.
    log_request(request, incoming, key_ok, answers ? std::optional<int>(fault.status) : std::nullopt, fault);

    if (pause(fault.delay_ms) || fault.close) {
        drop_connection(request);
        return;
    }
    if (fault.hang) {
        pause(fault.hang_ms);
        drop_connection(request);
        return;
    }
    response.status = fault.status;
    for (const auto& [name, value] : fault.headers) {
        response.set_header(name, value);
    }
    if (fault.trickle_bytes_per_second > 0) {
        // The whole body is announced and arrives, a byte at a time, at the given rate: never slow enough
        // for a client's low-speed rule, but without end for any practical purpose.
        const int step_ms = std::max(1, 1000 / fault.trickle_bytes_per_second);
        response.set_content_provider(
            fault.body.size(), fault.content_type,
            [this, body = fault.body, step_ms](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (pause(step_ms)) {
                    return false;
                }
                return sink.write(body.data() + offset, 1);
            });
        return;
    }
    if (!fault.stall_after_bytes) {
        response.set_content(fault.body, fault.content_type);
        return;
    }
    // Announce the whole body, send only its start, then stall and break off.
    const std::size_t sent_part = std::min(*fault.stall_after_bytes, fault.body.size());
    response.set_content_provider(fault.body.size(), fault.content_type,
                                  [this, body = fault.body, sent_part, hang_ms = fault.hang_ms](
                                      std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      if (offset < sent_part) {
                                          return sink.write(body.data() + offset, sent_part - offset);
                                      }
                                      pause(hang_ms);
                                      return false;
                                  });
}

void ApiService::route(const httplib::Request& request, httplib::Response& response,
                       const Incoming& incoming) {
    static const std::regex FILE_REPORT("^/api/v3/files/([^/]+)$");
    static const std::regex REANALYSE("^/api/v3/files/([^/]+)/analyse$");
    static const std::regex ANALYSIS("^/api/v3/analyses/([^/]+)$");
    static const std::regex UPLOAD_ADDRESS("^/upload/([^/]+)$");
    static const std::regex QUOTAS("^/api/v3/users/([^/]+)/overall_quotas$");

    const std::string& path = request.path;
    const std::string& method = request.method;
    std::smatch match;
    if (method == "GET" && path == std::string(API_PREFIX) + "/files/upload_url") {
        const char* scheme = state_.http_upload_url() ? "http" : "https";
        const std::string address = std::string(scheme) + "://127.0.0.1:" + std::to_string(port_.load()) +
                                    "/upload/" + state_.new_upload_token();
        json_answer(response, 200, Json{{"data", address}});
    } else if (method == "GET" && std::regex_match(path, match, QUOTAS)) {
        // The id may be the key itself; any other id names no user the stand-in knows (and is not echoed,
        // since it may be a key).
        if (match[1].str() == api_key_) {
            json_answer(response, 200, quota_answer(quota_answers_, answered_for_key_.load()));
        } else {
            not_found(response, "User not found");
        }
    } else if (method == "GET" && std::regex_match(path, match, FILE_REPORT)) {
        if (auto report = state_.file_report(match[1].str())) {
            json_answer(response, 200, *report);
        } else {
            not_found(response, "File \"" + match[1].str() + "\" not found");
        }
    } else if (method == "POST" && std::regex_match(path, match, REANALYSE)) {
        if (auto id = state_.start_reanalysis(match[1].str())) {
            json_answer(response, 200, Json{{"data", Json{{"type", "analysis"}, {"id", *id}}}});
        } else {
            not_found(response, "File \"" + match[1].str() + "\" not found");
        }
    } else if (method == "GET" && std::regex_match(path, match, ANALYSIS)) {
        if (auto analysis = state_.poll_analysis(match[1].str())) {
            json_answer(response, 200, *analysis);
        } else {
            not_found(response, "Analysis \"" + match[1].str() + "\" not found");
        }
    } else if (method == "POST" && path == std::string(API_PREFIX) + "/files") {
        answer_upload(response, incoming);
    } else if (method == "POST" && std::regex_match(path, match, UPLOAD_ADDRESS)) {
        if (state_.consume_upload_token(match[1].str())) {
            answer_upload(response, incoming);
        } else {
            not_found(response, "Upload URL is not valid (it can be used once)");
        }
    } else {
        not_found(response, "Resource not found: " + method + " " + path);
    }
}

void ApiService::answer_upload(httplib::Response& response, const Incoming& incoming) {
    if (!incoming.body_ok) {
        error_answer(response, 400, "BadRequestError", "Malformed request body");
        return;
    }
    if (!incoming.upload) {
        error_answer(response, 400, "BadRequestError", "Multipart part \"file\" is missing");
        return;
    }
    const std::string id = state_.register_upload(*incoming.upload);
    Json data = Json::object();
    data["type"] = "analysis";
    data["id"] = id;
    json_answer(response, 200, Json{{"data", std::move(data)}});
}

}  // namespace mcd::standin
