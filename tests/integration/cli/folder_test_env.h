#pragma once
// Shared by the folder-run tests of the built program: a stand-in of the service, a data folder, the
// program's environment, sample trees, and a child process whose standard error is read line by line so
// a test can kill it at a chosen moment.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "standin_process.h"
#include "support/test_support.h"

extern char** environ;

namespace mcd::testing {

namespace fs = std::filesystem;

inline fs::path sample(const std::string& name) {
    return fs::path(MCD_TEST_DATA_DIR) / "standin" / "samples" / name;
}

// SHA-256 values of the shared fixture's samples.
inline const std::string FLAGGED_SHA = "6c18dcce4f8c437979598748a7694c2c5a18580a0338136ff15e2de55e10b077";
inline const std::string CLEAN_SHA = "1ffb08b690b09eced0c12631081e31fa999ac94a3130c6b6f3da3689d0a2c2a2";
inline const std::string UNKNOWN_FLAGGED_SHA =
    "d3ad8660613a90cdc69ef543df0fae229cb4b2e42d9bbf0af52b90928857e1ce";

// One user's world: a stand-in, a data folder and the environment the program runs with.
class FolderWorld {
  public:
    explicit FolderWorld(const fs::path& base, const std::string& interval = "0.02", int polls = 2)
        : base_(base),
          standin_(MCD_STANDIN_PATH, base / "standin",
                   StandinOptions()
                       .with_fixture(fs::path(MCD_TEST_DATA_DIR) / "standin" / "fixture.json")
                       .with_faults(base / "faults.json")
                       .with_polls_to_complete(polls)),
          interval_(interval),
          data_dir_(base / "data") {
        fs::create_directories(data_dir());
    }

    fs::path data_dir() const { return data_dir_; }
    // Puts the data folder elsewhere (a small disk of its own, say); the stand-in stays where it is.
    void move_data_dir(const fs::path& folder) {
        data_dir_ = folder;
        fs::create_directories(data_dir_);
    }
    // Scripted faults of the stand-in; read again whenever the file changes.
    fs::path faults_path() const { return base_ / "faults.json"; }
    StandinProcess& standin() { return standin_; }

    std::map<std::string, std::optional<std::string>> env() const {
        return {{"LOCALAPPDATA", (base_ / "local").string()},
                {"MCD_DEV_RETRY_PAUSE", "0"},
                {"MCD_DATA_DIR", data_dir().string()},
                {"MCD_VT_API_BASE", standin_.base_url()},
                {"MCD_CA_BUNDLE", standin_.ca_path().string()},
                {"MCD_DEV_MIN_INTERVAL", interval_},
                {"VT_API_KEY", standin_.api_key()},
                {"VIRUSTOTAL_API_KEY", std::nullopt},
                {"VIRUS_TOTAL_API_KEY", std::nullopt},
                {"QT_QPA_PLATFORM", "offscreen"}};
    }

    ProcessResult run(const std::vector<std::string>& args, int timeout_seconds = 120) const {
        ProcessOptions options;
        options.env = env();
        options.timeout_seconds = timeout_seconds;
        return run_process(MCD_PROGRAM_PATH, args, options);
    }

    // The one active state file of the data folder (empty when there is none).
    fs::path active_state() const {
        const fs::path runs = data_dir() / "folder-runs";
        if (!fs::exists(runs)) {
            return {};
        }
        for (const auto& entry : fs::directory_iterator(runs)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("active-", 0) == 0 && entry.path().extension() == ".json") {
                return entry.path();
            }
        }
        return {};
    }

    // Uploads per SHA-256 in the stand-in's request log.
    std::map<std::string, int> uploads() {
        std::map<std::string, int> counts;
        for (const auto& request : standin_.requests()) {
            if (request.contains("upload_sha256") && request["upload_sha256"].is_string()) {
                ++counts[request["upload_sha256"].get<std::string>()];
            }
        }
        return counts;
    }

  private:
    fs::path base_;
    StandinProcess standin_;
    std::string interval_;
    fs::path data_dir_;
};

// A sample project: one flagged file under three names (one of them backup-like), a clean file, an
// unknown file that the stand-in flags once uploaded, unknown files of our own, and a text file.
inline void make_sample_tree(const fs::path& root, int own_unknown = 3) {
    const auto copy = [&](const std::string& from, const std::string& to) {
        fs::create_directories((root / to).parent_path());
        fs::copy_file(sample(from), root / to, fs::copy_options::overwrite_existing);
    };
    copy("flagged-tool.exe", "bin/flagged-tool.exe");
    copy("flagged-tool.exe", "release/tool-setup.exe");
    copy("flagged-tool.exe", "archiv/flagged-tool_backup.exe");
    copy("clean-tool.exe", "bin/clean-tool.exe");
    copy("unknown-flagged.exe", "neu/unknown-flagged.exe");
    for (int i = 1; i <= own_unknown; ++i) {
        write_file(root / ("eigene/werkzeug-" + std::to_string(i) + ".exe"),
                   "MZ own build number " + std::to_string(i) + "\n");
    }
    write_file(root / "docs/liesmich.txt", "no executable\n");
}

// The program started in the background; its standard error is read line by line.
class RunningProgram {
  public:
    RunningProgram(const std::vector<std::string>& args,
                   const std::map<std::string, std::optional<std::string>>& env) {
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            const std::string name = entry.substr(0, entry.find('='));
            if (!env.count(name)) {
                environment.push_back(entry);
            }
        }
        for (const auto& [name, value] : env) {
            if (value) {
                environment.push_back(name + "=" + *value);
            }
        }
        int err_pipe[2];
        if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> argv_text{MCD_PROGRAM_PATH};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argv_text) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : environment) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        const int rc = posix_spawn(&pid_, MCD_PROGRAM_PATH, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(err_pipe[1]);
        if (rc != 0) {
            ::close(err_pipe[0]);
            throw std::runtime_error("spawn");
        }
        err_fd_ = err_pipe[0];
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    ~RunningProgram() {
        kill_now();
        if (err_fd_ >= 0) {
            ::close(err_fd_);
        }
    }

    // The next line of standard error, or nothing at its end or after the time limit.
    std::optional<std::string> next_line(int timeout_ms = 60000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (true) {
            const auto newline = buffer_.find('\n');
            if (newline != std::string::npos) {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                lines_.push_back(line);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || err_fd_ < 0) {
                return std::nullopt;
            }
            pollfd p{err_fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                continue;
            }
            char chunk[4096];
            const ssize_t n = ::read(err_fd_, chunk, sizeof chunk);
            if (n <= 0) {
                ::close(err_fd_);
                err_fd_ = -1;
                return std::nullopt;
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Kills the program with SIGKILL (no chance to clean up) and waits for it.
    void kill_now() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    // Sends a signal to exactly this program (by its process id), as a user's Ctrl+C or a service stop.
    void send(int signal_number) const {
        if (pid_ > 0) {
            ::kill(pid_, signal_number);
        }
    }

    // Waits for the normal end; returns the exit status.
    int wait() {
        while (next_line()) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    const std::vector<std::string>& lines() const { return lines_; }
    // Whether its standard error has ended (the program is gone or about to be).
    bool ended() const { return err_fd_ < 0; }

  private:
    pid_t pid_ = -1;
    int err_fd_ = -1;
    std::string buffer_;
    std::vector<std::string> lines_;
};

}  // namespace mcd::testing
