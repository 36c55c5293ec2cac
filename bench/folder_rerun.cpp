// A warm rerun of a folder run: every executable is distinct and has a fresh answer in the report cache,
// so the run asks the service nothing and its cost is local work (two walks, hashing, cache look-ups,
// state saves, sorting). Printed per size: total time, time spent hashing the same files alone, the
// overhead beyond hashing, and how the total grows from the small to the large tree. Each time is the
// best of three passes.
//
//   bench_folder_rerun [FILE_BYTES]   (default 65536; trees of 2,000 and 20,000 files below the temporary
//                                      folder, removed at the end)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/folder_workflow/discovery.h"
#include "core/folder_workflow/runner.h"
#include "core/service/models.h"
#include "core/service/vt_client.h"
#include "core/service/vt_report_cache.h"
#include "core/single_file/hashing.h"
#include "core/support/http.h"
#include "core/support/json_file.h"
#include "core/support/time_text.h"
#include "platform/environment.h"
#include "vt-standin/standin_process.h"

namespace fs = std::filesystem;
using mcd::core::Json;

namespace {

double seconds_of(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

struct Figures {
    double total = 0;
    double hashing = 0;
};

Figures measure(const fs::path& base, std::size_t files, std::size_t bytes,
                mcd::testing::StandinProcess& standin) {
    const fs::path root = base / ("tree-" + std::to_string(files));
    const fs::path data = base / ("data-" + std::to_string(files));
    fs::create_directories(data);
    mcd::bench::write_random_tree(root, files, bytes);

    // Hashing alone, over the same files, once the new tree is on disk (a write-back running beside it
    // would slow either figure at random). The first pass also brings the files into the page cache; the
    // best of three counts, as for the rerun below.
    ::sync();
    const auto paths = mcd::core::discover_executables(root);
    std::vector<std::string> hashes;
    Figures figures;
    for (int pass = 0; pass < 3; ++pass) {
        hashes.clear();
        const double took = seconds_of([&] {
            for (const auto& path : paths) {
                hashes.push_back(mcd::core::inspect_local_file(path).sha256);
            }
        });
        figures.hashing = pass == 0 ? took : std::min(figures.hashing, took);
    }

    // Fresh answers for every file, written as the cache writes them.
    Json cache = Json::object();
    const std::string now = mcd::support::iso_local(std::chrono::system_clock::now());
    auto& entries = cache.get_ref<Json::object_t&>();  // distinct hashes: appended without a search
    for (const auto& sha : hashes) {
        entries.emplace_back(sha,
                             Json{{"status", "clean"}, {"checked_at", now}, {"report", clean_report(sha)}});
    }
    mcd::support::write_json_file(data / "vt-report-cache.json", cache);

    mcd::core::VirusTotalClientOptions options;
    options.session = mcd::support::make_http_client({standin.ca_path(), {}});
    options.min_interval_seconds = 0;
    options.quota_state_path = data / "vt-api-quota.json";
    options.api_base = standin.base_url();
    mcd::core::VirusTotalClient client(standin.api_key(), options);
    auto store = std::make_shared<mcd::core::FolderRunStore>(data / "folder-runs");
    auto report_cache = std::make_shared<mcd::core::VirusTotalReportCache>(data / "vt-report-cache.json");
    std::size_t lines = 0;
    mcd::core::FolderRunnerOptions runner_options;
    runner_options.store = store;
    runner_options.report_cache = report_cache;
    // Formats every progress line as the command line does, without printing it.
    runner_options.progress = [&](const std::string&, const std::string& message, int percent) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%3d%%  ", percent);
        lines += (prefix + message).size() > 0;
    };
    mcd::core::FolderRunner runner(client, runner_options);

    runner.run(root);  // the first run over the tree takes every answer from the cache
    // Data still waiting to be written (the new tree, the first run's files) would be flushed by the
    // rerun's first fsync on a journaling file system; a rerun over an existing tree does not pay that.
    ::sync();
    mcd::core::FolderRunResult result;
    for (int pass = 0; pass < 3; ++pass) {
        lines = 0;
        const double took = seconds_of([&] { result = runner.run(root); });
        figures.total = pass == 0 ? took : std::min(figures.total, took);
    }
    std::printf(
        "%6zu files: rerun %7.3f s, hashing alone %7.3f s, overhead beyond hashing %5.1f %%, %zu clean, "
        "%zu progress lines\n",
        files, figures.total, figures.hashing, 100.0 * (figures.total - figures.hashing) / figures.hashing,
        result.clean(), lines);
    fs::remove_all(root);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t bytes = argc > 1 ? std::stoul(argv[1]) : 65536;
    const fs::path base = fs::temp_directory_path() / ("mcd-bench-rerun-" + std::to_string(::getpid()));
    fs::create_directories(base);
    int status = 0;
    {
        mcd::testing::StandinProcess standin(mcd::bench::standin_binary(), base / "standin");
        std::printf("Warmer Wiederholungslauf, %zu Bytes je Datei, Stand-in unter %s\n", bytes,
                    standin.base_url().c_str());
        const Figures small = measure(base, 2000, bytes, standin);
        const Figures large = measure(base, 20000, bytes, standin);
        std::printf("ratio 20,000 / 2,000: %.2f (goal <= 11)\n", large.total / small.total);
        status = standin.requests().empty() ? 0 : 1;  // a warm rerun asks nothing
        if (status) {
            std::printf("unexpected requests: %zu\n", standin.requests().size());
        }
    }
    fs::remove_all(base);
    return status;
}
