#pragma once
// Starts tools/vt-standin as a child process for a test and stops it again (header-only, no test
// framework needed). Typical use:
//
//     mcd::testing::StandinProcess standin(MCD_VT_STANDIN_BINARY, state_dir,
//                                          mcd::testing::StandinOptions().with_fixture(fixture_path));
//     client_options.api_base = standin.base_url();
//     client_options.ca_bundle = standin.ca_path();
//     ... EXPECT_EQ(standin.requests().size(), 3u);

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "default_key.h"

extern char** environ;

namespace mcd::testing {

// The key the stand-in expects when it is not given another one. Not a real key.
inline constexpr const char* STANDIN_DEFAULT_KEY = mcd::standin::DEFAULT_TEST_KEY;

struct StandinOptions {
    std::filesystem::path fixture;  // --fixture (empty: none)
    std::filesystem::path faults;   // --faults (empty: none); the file may be written later
    std::filesystem::path site;     // --site (empty: none)
    int polls_to_complete = 0;      // --polls-to-complete (0: the stand-in's default, 2)
    std::string api_key = STANDIN_DEFAULT_KEY;
    std::vector<std::string> extra_args;

    // Chainable setters: StandinOptions().with_fixture(path).with_polls_to_complete(1)
    StandinOptions& with_fixture(std::filesystem::path path) {
        fixture = std::move(path);
        return *this;
    }
    StandinOptions& with_faults(std::filesystem::path path) {
        faults = std::move(path);
        return *this;
    }
    StandinOptions& with_site(std::filesystem::path path) {
        site = std::move(path);
        return *this;
    }
    StandinOptions& with_polls_to_complete(int polls) {
        polls_to_complete = polls;
        return *this;
    }
    StandinOptions& with_api_key(std::string key) {
        api_key = std::move(key);
        return *this;
    }
    StandinOptions& with_arg(std::string arg) {
        extra_args.push_back(std::move(arg));
        return *this;
    }
};

class StandinProcess {
  public:
    // Starts the stand-in and waits up to 10 s until it listens. Throws std::runtime_error otherwise
    // (the child is stopped first).
    StandinProcess(std::filesystem::path binary, std::filesystem::path state_dir, StandinOptions options = {})
        : state_dir_(std::move(state_dir)), api_key_(options.api_key) {
        std::filesystem::create_directories(state_dir_);
        std::filesystem::remove(port_path());

        std::vector<std::string> args{binary.string(), "--state-dir", state_dir_.string(), "--key", api_key_};
        const auto add = [&args](const char* name, const std::string& value) {
            args.emplace_back(name);
            args.push_back(value);
        };
        if (!options.fixture.empty()) {
            add("--fixture", options.fixture.string());
        }
        if (!options.faults.empty()) {
            add("--faults", options.faults.string());
        }
        if (!options.site.empty()) {
            add("--site", options.site.string());
        }
        if (options.polls_to_complete > 0) {
            add("--polls-to-complete", std::to_string(options.polls_to_complete));
        }
        args.insert(args.end(), options.extra_args.begin(), options.extra_args.end());

        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        const int error = posix_spawn(&pid_, binary.c_str(), nullptr, nullptr, argv.data(), environ);
        if (error != 0) {
            pid_ = -1;
            throw std::runtime_error("vt-standin could not be started: " + std::string(std::strerror(error)));
        }
        wait_until_listening();
    }

    StandinProcess(const StandinProcess&) = delete;
    StandinProcess& operator=(const StandinProcess&) = delete;

    ~StandinProcess() { stop(); }

    // Sends SIGTERM to the child and waits for it (SIGKILL after 10 s). Returns the exit status
    // (-1 when it did not end normally). Safe to call twice.
    int stop() {
        if (pid_ <= 0) {
            return exit_status_;
        }
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        pid_t done = 0;
        while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (done == 0) {
            ::kill(pid_, SIGKILL);
            done = ::waitpid(pid_, &status, 0);
        }
        exit_status_ = (done == pid_ && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
        return exit_status_;
    }

    pid_t pid() const { return pid_; }
    int port() const { return port_; }
    // "https://127.0.0.1:PORT"
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
    // "https://127.0.0.1:PORT/api/v3"
    std::string base_url() const { return origin() + "/api/v3"; }
    // "https://127.0.0.1:PORT/site" (served only with StandinOptions::site)
    std::string site_url() const { return origin() + "/site"; }
    // The stand-in's certificate; trust it as the only CA.
    std::filesystem::path ca_path() const { return state_dir_ / "ca.pem"; }
    const std::filesystem::path& state_dir() const { return state_dir_; }
    const std::string& api_key() const { return api_key_; }

    // The request log so far, one object per request in arrival order. A line still being written
    // (no line feed yet) is left out.
    std::vector<nlohmann::json> requests() const {
        std::ifstream in(state_dir_ / "requests.jsonl", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<nlohmann::json> lines;
        std::size_t start = 0;
        for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
            if (end > start) {
                lines.push_back(nlohmann::json::parse(text.substr(start, end - start)));
            }
            start = end + 1;
        }
        return lines;
    }

  private:
    std::filesystem::path port_path() const { return state_dir_ / "port"; }

    void wait_until_listening() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(port_path());
            int port = 0;
            if (in >> port && port > 0) {
                port_ = port;
                return;
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error("vt-standin ended before it listened (status " +
                                         std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        stop();
        throw std::runtime_error("vt-standin did not listen within 10 seconds");
    }

    std::filesystem::path state_dir_;
    std::string api_key_;
    pid_t pid_ = -1;
    int port_ = 0;
    int exit_status_ = -1;
};

}  // namespace mcd::testing
