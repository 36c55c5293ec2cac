// Reading large folder-run states. A state of 20,000 records with 70-engine reports (about 340 MB) is
// written once; then
//   1. the run history is listed over 30 such runs (headers only): time and resident memory growth
//      (goal <= 0.3 s, no record kept);
//   2. one state is read into records: time next to Python's json.load of the same file in the same run
//      (goal <= 0.5 of Python's time) and the peak resident memory against the file size (goal <= 2x).
//
//   bench_large_states [RECORDS] [RUNS]   (defaults 20000 and 30; files below the temporary folder,
//                                          removed at the end; RUNS copies need RUNS x the file size on
//                                          disk for a moment)

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "core/folder_workflow/run_records.h"
#include "core/folder_workflow/run_store.h"
#include "core/support/json_file.h"

namespace fs = std::filesystem;
using mcd::core::Json;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double current_rss_mib() {
    std::ifstream in("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    in >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// A report of the service with its first 70 engines, as the folder runs save it.
mcd::core::FileReport template_report() {
    std::ifstream in(MCD_BENCH_DATA "/standin/file-report-77-engines.json", std::ios::binary);
    mcd::core::FileReport report = mcd::core::FileReport::from_api(Json::parse(in));
    report.engines.resize(70);
    return report;
}

// Writes a state as the store lays it out (header members first, records last) record by record, so
// that writing it needs no more memory than one record.
void write_state(const fs::path& path, int records, int run) {
    const mcd::core::FileReport report = template_report();
    Json header = Json::object();
    header["schema_version"] = 1;
    header["run_id"] = fmt::format("20261201-10{:04d}", run);
    header["root"] = fmt::format("/data/Projekt-{}", run);
    header["started_at"] = fmt::format("2026-12-01T10:{:02d}:00+01:00", run % 60);
    header["updated_at"] = "2026-12-02T10:00:00+01:00";
    header["completed_at"] = "2026-12-02T10:00:00+01:00";
    header["phase"] = "completed";
    header["allow_upload"] = false;
    header["files_found"] = records;
    header["scan_errors"] = Json::array();
    header["backup_named_files"] = Json::array();
    header["summary"] = Json{{"files_found", records}, {"unique_files", records},
                             {"duplicates", 0},        {"uploads", 0},
                             {"warnings", records},    {"clean", 0},
                             {"unknown", 0},           {"errors", 0}};
    header["records"] = Json::object();
    const std::string outline = mcd::support::dump_json(header);
    const std::size_t at = outline.rfind("{}");

    std::ofstream out(path, std::ios::binary);
    out << outline.substr(0, at) << "{\n";
    for (int i = 0; i < records; ++i) {
        mcd::core::FolderFileResult record;
        record.local_file.sha256 =
            fmt::format("{:064x}", static_cast<unsigned>(i) * 2654435761u + static_cast<unsigned>(run));
        record.local_file.path = fmt::format("/data/Projekt-{}/d{}/tool-{}.exe", run, i / 100, i);
        record.local_file.size = 1048576 + static_cast<std::uint64_t>(i);
        record.local_file.signature_status = "Gültig";
        record.local_file.signer = "Tidewright Software GmbH";
        record.paths = {record.local_file.path};
        record.status = "warning";
        record.report = report;
        record.report->sha256 = record.local_file.sha256;
        record.last_checked_at = "2026-12-01T10:00:00.123456+01:00";
        out << (i > 0 ? ",\n" : "") << mcd::core::render_record_member(record);
    }
    out << "\n  }" << outline.substr(at + 2) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    const int records = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 30;
    const fs::path base = fs::temp_directory_path() / ("mcd-bench-states-" + std::to_string(::getpid()));
    const fs::path history = base / "folder-runs" / "history";
    fs::create_directories(history);
    const fs::path first = history / "0000-first.json";
    write_state(first, records, 0);
    const double file_mib = static_cast<double>(fs::file_size(first)) / 1048576.0;
    std::printf("Große Laufzustände: %d Datensätze mit 70 Engines, %.1f MiB je Datei\n", records, file_mib);

    // 1. The run history over `runs` runs of that size.
    for (int run = 1; run < runs; ++run) {
        write_state(history / fmt::format("{:04d}-run.json", run), records, run);
    }
    ::sync();
    mcd::core::FolderRunStore store(base / "folder-runs");
    const double rss_before_listing = current_rss_mib();
    auto start = std::chrono::steady_clock::now();
    const auto rows = store.list_run_headers();
    const double listing = seconds_since(start);
    std::printf(
        "listing %zu runs (headers only): %.3f s (goal <= 0.3 s); resident memory %+.1f MiB; first row %s, "
        "%lld warnings\n",
        rows.size(), listing, current_rss_mib() - rss_before_listing,
        rows.empty() ? "-" : rows[0].root.c_str(), rows.empty() ? 0LL : rows[0].warnings);
    for (int run = 1; run < runs; ++run) {
        fs::remove(history / fmt::format("{:04d}-run.json", run));
    }

    // 2. One run read into records, next to Python.
    const double rss_before_read = current_rss_mib();
    start = std::chrono::steady_clock::now();
    const auto loaded = store.load_run_records(first);
    const double reading = seconds_since(start);
    const double peak = peak_rss_mib();
    start = std::chrono::steady_clock::now();
    const std::string python =
        "python3 -c 'import json, sys; json.load(open(sys.argv[1]))' '" + first.string() + "'";
    const int python_status = std::system(python.c_str());
    const double python_seconds = seconds_since(start);
    std::printf("read into %zu records: %.2f s; python3 json.load: %.2f s%s; ratio %.2f (goal <= 0.5)\n",
                loaded ? loaded->size() : 0, reading, python_seconds, python_status == 0 ? "" : " (failed)",
                reading / python_seconds);
    std::printf(
        "peak resident memory %.0f MiB (%.0f MiB before reading) for a file of %.0f MiB: %.2f x the file "
        "(goal <= 2)\n",
        peak, rss_before_read, file_mib, peak / file_mib);
    fs::remove_all(base);
    return loaded && loaded->size() == static_cast<std::size_t>(records) ? 0 : 1;
}
