#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include <httplib.h>

#include "faults.h"
#include "quotas.h"
#include "service_state.h"
#include "state_files.h"
#include "static_site.h"

namespace mcd::standin {

// The HTTP face of the stand-in: logs every request, applies fault rules, checks the key and answers
// the API routes (and the static site, when there is one).
class ApiService {
  public:
    ApiService(std::string api_key, ServiceState& state, FaultSet& faults, RequestLog& log,
               const StaticSite* site);

    // Registers catch-all handlers; routing happens here so faults apply to every path.
    void install(httplib::Server& server);

    // The bound port, for the upload addresses handed out.
    void set_port(int port) { port_ = port; }

    // The shape and figures of the quota answers (before the server starts).
    void set_quota_answers(QuotaAnswers answers) { quota_answers_ = std::move(answers); }

    // Wakes requests that hang on purpose, so the server can stop.
    void begin_shutdown();

  private:
    // What the request body delivered (read before any decision, so a connection stays in sync).
    struct Incoming {
        std::uint64_t body_size = 0;
        bool body_ok = true;
        bool multipart = false;
        std::optional<UploadedFile> upload;  // set when a part named "file" came
    };

    Incoming read_body(const httplib::Request& request, const httplib::ContentReader& reader) const;
    void handle(const httplib::Request& request, httplib::Response& response, const Incoming& incoming);
    void route(const httplib::Request& request, httplib::Response& response, const Incoming& incoming);
    void answer_upload(httplib::Response& response, const Incoming& incoming);
    void log_request(const httplib::Request& request, const Incoming& incoming, bool key_ok,
                     std::optional<int> status, const std::optional<FaultAction>& fault);
    void apply_fault(const httplib::Request& request, httplib::Response& response, const Incoming& incoming,
                     bool key_ok, const FaultAction& fault);

    // Sleeps up to ms; returns early (true) when the server is shutting down.
    bool pause(int ms);

    std::string api_key_;
    ServiceState& state_;
    FaultSet& faults_;
    RequestLog& log_;
    const StaticSite* site_;
    std::atomic<int> port_{0};
    QuotaAnswers quota_answers_;
    std::atomic<long long> answered_for_key_{0};  // API requests that carried the key

    std::mutex shutdown_mutex_;
    std::condition_variable shutdown_signal_;
    bool shutting_down_ = false;
};

}  // namespace mcd::standin
