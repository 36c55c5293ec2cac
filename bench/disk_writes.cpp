// Bytes written by a cold folder run: every executable is distinct and unknown to the report cache, the
// stand-in knows each one and answers with a report of 70 engines (realistic size), and there is no
// pacing. Printed per size: the bytes the process handed to write calls during the run (`wchar` of
// /proc/self/io; `write_bytes`, what reached the storage layer, beside it), the final size of the state
// file and the report cache, and their ratio (goal <= 4 at both sizes), and the peak resident memory.
//
//   bench_disk_writes [ENGINES]   (default 70; trees of 300 and 2,000 files below the temporary folder,
//                                  removed at the end)

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "bench_support.h"
#include "core/folder_workflow/runner.h"
#include "core/service/vt_client.h"
#include "core/service/vt_report_cache.h"
#include "core/single_file/hashing.h"
#include "core/support/http.h"
#include "core/support/journal.h"
#include "core/support/json_file.h"
#include "core/support/text.h"
#include "platform/environment.h"
#include "vt-standin/standin_process.h"

namespace fs = std::filesystem;
using mcd::core::Json;

namespace {

std::map<std::string, unsigned long long> process_io() {
    std::map<std::string, unsigned long long> values;
    std::ifstream in("/proc/self/io");
    std::string name;
    unsigned long long value = 0;
    while (in >> name >> value) {
        values[name.substr(0, name.size() - 1)] = value;
    }
    return values;
}

double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::uintmax_t size_with_journal(const fs::path& path) {
    std::error_code ec;
    std::uintmax_t size = fs::file_size(path, ec);
    size = ec ? 0 : size;
    const std::uintmax_t journal = fs::file_size(mcd::support::journal_path(path), ec);
    return size + (ec ? 0 : journal);
}

// A tree of distinct small executables and a fixture in which the stand-in knows every one of them.
fs::path make_tree(const fs::path& base, std::size_t files, Json& fixture_files) {
    const fs::path root = base / ("tree-" + std::to_string(files));
    for (const fs::path& path : mcd::bench::write_random_tree(root, files, 4096)) {
        fixture_files[mcd::core::inspect_local_file(path).sha256] =
            Json{{"names", Json::array({mcd::support::path_to_utf8(path.filename())})}};
    }
    return root;
}

double measure(const fs::path& base, std::size_t files, int engines, const fs::path& standin_binary) {
    Json fixture_files = Json::object();
    const fs::path root = make_tree(base, files, fixture_files);
    const fs::path data = base / ("data-" + std::to_string(files));
    fs::create_directories(data);
    mcd::support::write_json_file(data / "fixture.json", Json{{"files", fixture_files}});
    mcd::testing::StandinProcess standin(standin_binary, data / "standin",
                                         mcd::testing::StandinOptions()
                                             .with_fixture(data / "fixture.json")
                                             .with_arg("--engines")
                                             .with_arg(std::to_string(engines)));

    mcd::core::VirusTotalClientOptions options;
    options.session = mcd::support::make_http_client({standin.ca_path(), {}});
    options.min_interval_seconds = 0;
    options.daily_quota = 1000000;
    options.quota_state_path = data / "vt-api-quota.json";
    options.api_base = standin.base_url();
    mcd::core::VirusTotalClient client(standin.api_key(), options);
    auto store = std::make_shared<mcd::core::FolderRunStore>(data / "folder-runs");
    auto report_cache = std::make_shared<mcd::core::VirusTotalReportCache>(data / "vt-report-cache.json");
    mcd::core::FolderRunnerOptions runner_options;
    runner_options.store = store;
    runner_options.report_cache = report_cache;
    mcd::core::FolderRunner runner(client, runner_options);

    ::sync();
    const auto before = process_io();
    const auto start = std::chrono::steady_clock::now();
    const mcd::core::FolderRunResult result = runner.run(root);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto after = process_io();

    const std::uintmax_t state = size_with_journal(*result.state_path);
    const std::uintmax_t cache = size_with_journal(data / "vt-report-cache.json");
    const double written = static_cast<double>(after.at("wchar") - before.at("wchar"));
    const double reached_storage = static_cast<double>(after.at("write_bytes") - before.at("write_bytes"));
    const double final_size = static_cast<double>(state + cache);
    std::printf(
        "%5zu files (%zu answered, %d engines): %6.1f s; written (wchar) %8.1f MiB, reached storage "
        "(write_bytes) %8.1f MiB; final state %6.1f MiB + cache %6.1f MiB; ratio wchar / final %.2f "
        "(goal <= 4), write_bytes / final %.2f; peak RSS %.0f MiB\n",
        files, result.clean() + result.warnings(), engines, took, written / 1048576.0,
        reached_storage / 1048576.0, static_cast<double>(state) / 1048576.0,
        static_cast<double>(cache) / 1048576.0, written / final_size, reached_storage / final_size,
        peak_rss_mib());
    fs::remove_all(root);
    fs::remove_all(data);
    return written / final_size;
}

}  // namespace

int main(int argc, char** argv) {
    const int engines = argc > 1 ? std::stoi(argv[1]) : 70;
    const fs::path base = fs::temp_directory_path() / ("mcd-bench-writes-" + std::to_string(::getpid()));
    fs::create_directories(base);
    std::printf("Kalter Ordnerlauf: geschriebene Bytes je Byte der fertigen Dateien\n");
    const double small = measure(base, 300, engines, mcd::bench::standin_binary());
    const double large = measure(base, 2000, engines, mcd::bench::standin_binary());
    std::printf("ratio 2,000 / 300 of the write factors: %.2f (linear writes keep it near 1)\n",
                large / small);
    fs::remove_all(base);
    return 0;
}
