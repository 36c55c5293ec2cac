#pragma once
// A plain-HTTP web site on 127.0.0.1 (its own port) for website scan tests, served in-process by
// cpp-httplib. Tests add routes and read which paths were requested.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace mcd::testing {

class LoopbackSite {
  public:
    explicit LoopbackSite(const std::function<void(httplib::Server&)>& routes) {
        server_.set_keep_alive_timeout(1);
        // Noted when a request arrives, not when its answer has gone out: a client that asks one page after
        // the other may send the next request on a new connection before the server's thread of the last
        // one has finished, and the log would then show the two in the wrong order.
        server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
            std::lock_guard lock(mutex_);
            requested_.push_back(request.path);
            return httplib::Server::HandlerResponse::Unhandled;
        });
        routes(server_);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) {
            throw std::runtime_error("loopback site cannot bind");
        }
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop() before the listening loop has started would be lost and the join would wait forever.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~LoopbackSite() { stop(); }
    LoopbackSite(const LoopbackSite&) = delete;
    LoopbackSite& operator=(const LoopbackSite&) = delete;

    void stop() {
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }

    // "http://127.0.0.1:PORT" followed by the path.
    std::string url(const std::string& path = "") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int port() const { return port_; }

    // Paths of the requests, in the order they arrived.
    std::vector<std::string> requested() const {
        std::lock_guard lock(mutex_);
        return requested_;
    }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> requested_;
};

inline void html(httplib::Response& response, const std::string& text) {
    response.set_content(text, "text/html; charset=utf-8");
}

}  // namespace mcd::testing
