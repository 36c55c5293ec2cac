// A warm rerun of `--folder` as a whole process, as a user starts it: every executable is distinct and
// has a fresh 70-engine answer in the report cache, so the run asks the service nothing. Printed per
// size: the rerun's wall time and peak resident memory, the time of `openssl dgst -sha256` over the same
// files in the same invocation (the reference), the overhead beyond it per record and the ratio. Each
// time is the best of three passes; the peak memory is the largest of them.
//
//   bench_folder_process [COUNT ...]   (default 2000 20000; files of 64 KiB in a temporary folder, removed
//                                       at the end; MCD_BENCH_FILE_BYTES changes the size, MCD_BENCH_KEEP
//                                       keeps the trees and data folders for a profiler; 100,000 files of
//                                       16 KiB need about 6 GB of disk for a moment)
//
// The program hashes with one worker here (MCD_DEV_HASH_WORKERS=1), so "beyond hashing" compares like
// with like; the last line repeats the largest size with the program's default number of workers.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/service/models.h"
#include "core/support/json_file.h"
#include "core/support/time_text.h"
#include "platform/environment.h"
#include "vt-standin/standin_process.h"

extern char** environ;

namespace fs = std::filesystem;
using mcd::core::Json;

namespace {

fs::path program_path() {
    if (const auto given = mcd::platform::get_environment("MCD_PROGRAM_PATH")) {
        return *given;
    }
    return mcd::platform::executable_path().parent_path().parent_path() / "src" / "app" / "merlicon-desk";
}

struct Outcome {
    double seconds = 0;
    long peak_kib = 0;
    int status = -1;
};

// Runs a program with the given environment changes, standard output and error to files.
Outcome run_child(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                  const fs::path& out, const fs::path& err) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        if (env.count(entry.substr(0, entry.find('='))) == 0) {
            environment.push_back(entry);
        }
    }
    for (const auto& [name, value] : env) {
        environment.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> argv_text = args;
    std::vector<char*> argv;
    for (auto& arg : argv_text) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Outcome outcome;
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return outcome;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.peak_kib = usage.ru_maxrss;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

// A report of realistic size for a clean file: the first 70 engines of a real answer, none with a verdict.
Json clean_report(const std::string& sha) {
    static const mcd::core::FileReport real = [] {
        std::ifstream in(MCD_BENCH_DATA "/standin/file-report-77-engines.json", std::ios::binary);
        mcd::core::FileReport report = mcd::core::FileReport::from_api(Json::parse(in));
        report.engines.resize(70);
        for (auto& engine : report.engines) {
            engine.category = "undetected";
            engine.result.clear();
        }
        report.stats = {{"harmless", 0}, {"malicious", 0}, {"suspicious", 0}, {"undetected", 70}};
        return report;
    }();
    mcd::core::FileReport report = real;
    report.sha256 = sha;
    report.file_name = "tool.exe";
    report.permalink = "https://www.virustotal.com/gui/file/" + sha;
    return report.as_dict();
}

// The cache file as the cache writes it, one entry at a time (a parsed cache of 100,000 answers would
// need gigabytes here).
void write_cache(const fs::path& path, const std::vector<std::string>& hashes) {
    const std::string now = mcd::support::iso_local(std::chrono::system_clock::now());
    std::ofstream out(path, std::ios::binary);
    out << "{";
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        Json one = Json::object();
        one[hashes[i]] = Json{{"status", "clean"}, {"checked_at", now}, {"report", clean_report(hashes[i])}};
        const std::string text = mcd::support::dump_json(one);
        out << (i == 0 ? "\n" : ",\n") << std::string_view(text).substr(2, text.size() - 4);
    }
    out << (hashes.empty() ? "}\n" : "\n}\n");
}

struct Figures {
    double rerun = 0;
    double openssl = 0;
    long peak_kib = 0;
    int status = 0;
};

Figures measure(const fs::path& base, std::size_t files, std::size_t bytes,
                mcd::testing::StandinProcess& standin) {
    const fs::path root = base / ("tree-" + std::to_string(files));
    const fs::path data = base / ("data-" + std::to_string(files));
    fs::create_directories(data);
    mcd::bench::write_random_tree(root, files, bytes);
    ::sync();

    // The reference: openssl over the same files, as many per process as fit a command line.
    const fs::path digests = base / "digests.txt";
    const std::string hash_command =
        "cd '" + root.string() + "' && find . -name '*.exe' -print0 | xargs -0 openssl dgst -sha256 -r";
    Figures figures;
    for (int pass = 0; pass < 3; ++pass) {
        const Outcome took = run_child({"sh", "-c", hash_command}, {}, digests, base / "openssl.err");
        figures.openssl = pass == 0 ? took.seconds : std::min(figures.openssl, took.seconds);
    }
    std::vector<std::string> hashes;
    {
        std::ifstream in(digests);
        std::string line;
        while (std::getline(in, line)) {
            hashes.push_back(line.substr(0, 64));
        }
    }
    write_cache(data / "vt-report-cache.json", hashes);

    const std::map<std::string, std::string> env = {
        {"LOCALAPPDATA", (base / "local").string()},
        {"MCD_DATA_DIR", data.string()},
        {"MCD_VT_API_BASE", standin.base_url()},
        {"MCD_CA_BUNDLE", standin.ca_path().string()},
        {"MCD_DEV_MIN_INTERVAL", "0"},
        {"MCD_DEV_HASH_WORKERS", "1"},
        {"VT_API_KEY", standin.api_key()},
    };
    const std::vector<std::string> args = {program_path().string(), "--folder", root.string()};
    // Each rerun moves the one before into the history; only the newest archive takes part in the next
    // run (its comparison), so the older ones are removed to spare the disk at large sizes.
    const auto keep_newest_archive = [history = data / "folder-runs" / "history"] {
        std::vector<fs::path> archives;
        std::error_code ec;
        for (fs::directory_iterator it(history, ec), end; !ec && it != end; it.increment(ec)) {
            archives.push_back(it->path());
        }
        std::sort(archives.begin(), archives.end(), [](const fs::path& a, const fs::path& b) {
            return fs::last_write_time(a) > fs::last_write_time(b);
        });
        for (std::size_t i = 1; i < archives.size(); ++i) {
            fs::remove(archives[i], ec);
        }
    };
    const fs::path out = base / "run.out";
    const fs::path err = base / "run.err";
    run_child(args, env, out, err);  // the first run over the tree takes every answer from the cache
    ::sync();
    for (int pass = 0; pass < 3; ++pass) {
        keep_newest_archive();
        const Outcome took = run_child(args, env, out, err);
        figures.rerun = pass == 0 ? took.seconds : std::min(figures.rerun, took.seconds);
        figures.peak_kib = std::max(figures.peak_kib, took.peak_kib);
        figures.status = std::max(figures.status, took.status);
    }
    const double overhead = figures.rerun - figures.openssl;
    std::printf(
        "%7zu files: rerun %7.3f s, openssl dgst %7.3f s (ratio %5.2f), overhead %6.3f s = %6.3f ms per "
        "record, "
        "peak %6.0f MiB, status %d\n",
        files, figures.rerun, figures.openssl, figures.rerun / figures.openssl, overhead,
        1000.0 * overhead / static_cast<double>(files), static_cast<double>(figures.peak_kib) / 1024.0,
        figures.status);

    auto default_env = env;
    default_env.erase("MCD_DEV_HASH_WORKERS");
    if (files == 20000) {
        double best = 0;
        for (int pass = 0; pass < 3; ++pass) {
            keep_newest_archive();
            const Outcome took = run_child(args, default_env, out, err);
            best = pass == 0 ? took.seconds : std::min(best, took.seconds);
        }
        std::printf("%7zu files, default hashing workers: rerun %7.3f s (ratio to openssl dgst %5.2f)\n",
                    files, best, best / figures.openssl);
    }
    std::fflush(stdout);
    if (!mcd::platform::get_environment("MCD_BENCH_KEEP")) {
        fs::remove_all(root);
        fs::remove_all(data);
    }
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> counts;
    for (int i = 1; i < argc; ++i) {
        counts.push_back(std::stoul(argv[i]));
    }
    if (counts.empty()) {
        counts = {2000, 20000};
    }
    const auto bytes_text = mcd::platform::get_environment("MCD_BENCH_FILE_BYTES");
    const std::size_t bytes = bytes_text ? std::stoul(*bytes_text) : 65536;
    const fs::path base = fs::temp_directory_path() / ("mcd-bench-process-" + std::to_string(::getpid()));
    fs::create_directories(base);
    int status = 0;
    {
        mcd::testing::StandinProcess standin(mcd::bench::standin_binary(), base / "standin");
        std::printf("Warmer Wiederholungslauf als ganzer Prozess (%s), %zu Bytes je Datei\n",
                    program_path().c_str(), bytes);
        std::vector<std::pair<std::size_t, Figures>> all;
        for (const std::size_t count : counts) {
            all.emplace_back(count, measure(base, count, bytes, standin));
        }
        if (all.size() > 1) {
            const auto per_record = [](const std::pair<std::size_t, Figures>& one) {
                return (one.second.rerun - one.second.openssl) / static_cast<double>(one.first);
            };
            std::printf("overhead per record, largest / smallest size: %.2f (goal: does not grow)\n",
                        per_record(all.back()) / per_record(all.front()));
        }
        status = standin.requests().empty() ? 0 : 1;  // a warm rerun asks nothing
        if (status) {
            std::printf("unexpected requests: %zu\n", standin.requests().size());
        }
    }
    if (!mcd::platform::get_environment("MCD_BENCH_KEEP")) {
        fs::remove_all(base);
    }
    return status;
}
