#pragma once

// A small HTTPS server on 127.0.0.1 for transport tests, with a throw-away EC P-256 certificate for
// "127.0.0.1" and "localhost" that the client under test is told to trust.

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/test_support.h"

namespace mcd::testing {

struct TestCertificate {
    std::filesystem::path cert;
    std::filesystem::path key;
};

// Made once per test program with the openssl command.
inline const TestCertificate& test_certificate() {
    static TempDir folder;
    static const TestCertificate certificate = [] {
        TestCertificate made{folder / "cert.pem", folder / "key.pem"};
        const auto result = run_process(
            "/usr/bin/env",
            {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
             "-keyout", made.key.string(), "-out", made.cert.string()});
        if (result.status != 0) {
            throw std::runtime_error("openssl req failed: " + result.err);
        }
        return made;
    }();
    return certificate;
}

class HttpsTestServer {
  public:
    explicit HttpsTestServer(const std::function<void(httplib::Server&)>& routes)
        : server_(test_certificate().cert.c_str(), test_certificate().key.c_str()) {
        if (!server_.is_valid()) {
            throw std::runtime_error("test server certificate not usable");
        }
        server_.set_keep_alive_timeout(1);
        routes(server_);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) {
            throw std::runtime_error("test server cannot bind");
        }
        // The socket listens from here on; connections wait in the backlog until the loop runs.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~HttpsTestServer() { stop(); }
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    void stop() {
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }

    int port() const { return port_; }
    std::string url(const std::string& path = "") const {
        return "https://127.0.0.1:" + std::to_string(port_) + path;
    }
    static const std::filesystem::path& ca_bundle() { return test_certificate().cert; }

  private:
    httplib::SSLServer server_;
    std::thread thread_;
    int port_ = 0;
};

// A TCP socket on 127.0.0.1 that listens but never accepts or answers: the kernel completes the TCP
// handshake, the TLS handshake then waits forever.
class SilentListener {
  public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(fd_, 8) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("silent listener failed");
        }
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// A port on 127.0.0.1 on which nothing listens (bound once, then released).
inline int closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

}  // namespace mcd::testing
