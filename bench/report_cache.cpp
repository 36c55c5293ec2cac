// What a warm folder run costs in report-cache look-ups: 20,000 `get` calls on a cache of 20,000 entries,
// against one full parse of the same file. The cache keeps one parsed copy and only checks the file's
// stamp per call, so the whole series should cost less than three parses.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/service/models.h"
#include "core/service/vt_report_cache.h"
#include "core/support/json_file.h"
#include "core/support/large_json.h"
#include "core/support/text.h"

namespace {

namespace fs = std::filesystem;
using mcd::support::Json;

constexpr int ENTRIES = 20000;

// 64 hex digits that look like a SHA-256 (splitmix64 of the index, four times).
std::string sha_of(int index) {
    std::uint64_t state = static_cast<std::uint64_t>(index) * 4 + 1;
    std::string text;
    for (int part = 0; part < 4; ++part) {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        z ^= z >> 31;
        char buffer[17];
        std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(z));
        text += buffer;
    }
    return text;
}

// A report like the service's: the first 70 engines of a real answer, the verdicts of its engines on every
// tenth file.
Json saved_report(int index, const std::string& sha) {
    static const mcd::core::FileReport real = [] {
        std::ifstream in(MCD_BENCH_DATA "/standin/file-report-77-engines.json", std::ios::binary);
        mcd::core::FileReport report = mcd::core::FileReport::from_api(Json::parse(in));
        report.engines.resize(70);
        return report;
    }();
    const bool flagged = index % 10 == 0;
    mcd::core::FileReport report = real;
    report.sha256 = sha;
    report.file_name = "werkzeug-" + std::to_string(index) + ".exe";
    report.last_analysis_date = 1700000000 + index;
    report.permalink = "https://www.virustotal.com/gui/file/" + sha;
    if (!flagged) {
        for (auto& engine : report.engines) {
            if (engine.category == "malicious" || engine.category == "suspicious") {
                engine.category = "undetected";
                engine.result.clear();
            }
        }
        report.stats = {{"malicious", 0}, {"undetected", 70}};
    }
    return report.as_dict();
}

// Processor time of the best of `rounds` runs: the machine is shared, so wall time says less.
template <typename Work>
double best_of(int rounds, Work&& work) {
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const std::clock_t start = std::clock();
        work();
        best = std::min(best, static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
    }
    return best;
}

}  // namespace

int main() {
    const fs::path folder =
        fs::temp_directory_path() / ("mcd-bench-report-cache-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path path = folder / "vt-report-cache.json";

    std::vector<std::string> hashes;
    Json entries = Json::object();
    // Appended directly: ordered_json would look each new name up among all earlier ones.
    auto& members = entries.get_ref<Json::object_t&>();
    for (int i = 0; i < ENTRIES; ++i) {
        hashes.push_back(sha_of(i));
        members.emplace_back(hashes.back(), Json{{"status", i % 10 == 0 ? "warning" : "clean"},
                                                 {"checked_at", "2025-03-07T09:00:00.123456+01:00"},
                                                 {"report", saved_report(i, hashes.back())}});
    }
    mcd::support::write_json_file(path, entries);
    entries = Json();
    std::printf("cache file: %d entries, %.1f MB\n", ENTRIES, static_cast<double>(fs::file_size(path)) / 1e6);

    // What reading the whole file once costs: through the cache's own loader (a new cache object and its
    // first get), and through the general JSON reader the other stores use.
    const double load = best_of(3, [&] {
        mcd::core::VirusTotalReportCache cache(path);
        cache.get(hashes.front());
    });
    std::printf("one full parse by the cache (new object, first get; best of 3): %.3f s CPU\n", load);
    std::size_t parsed_size = 0;
    const double general =
        best_of(1, [&] { parsed_size = mcd::support::read_json_file_linear(path)->size(); });
    std::printf("one full parse by support::read_json_file_linear: %.3f s CPU (%zu entries)\n", general,
                parsed_size);

    std::size_t found = 0;
    const double gets = best_of(3, [&] {
        mcd::core::VirusTotalReportCache cache(path);
        found = 0;
        for (const auto& sha : hashes) {
            found += cache.get(sha).has_value() ? 1u : 0u;
        }
    });
    std::printf("%d get calls on a new cache object (best of 3): %.3f s CPU (%zu found), %.1f us per call\n",
                ENTRIES, gets, found, gets / ENTRIES * 1e6);
    std::printf("ratio gets / one parse by the cache: %.2f (goal: below 3)\n", gets / load);
    std::printf("ratio gets / one parse by read_json_file_linear: %.2f\n", gets / general);

    fs::remove_all(folder);
    return found == hashes.size() ? 0 : 1;
}
