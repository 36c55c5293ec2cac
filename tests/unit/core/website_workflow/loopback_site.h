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
        server_.set_logger([this](const httplib::Request& request, const httplib::Response&) {
            std::lock_guard lock(mutex_);
            requested_.push_back(request.path);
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

    // Paths of the completed requests, in order; the last one may still be missing until stop().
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
