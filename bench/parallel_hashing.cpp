// The hashing phase of a folder run on several cores: 300 files of 1 to 20 MB and three of 200 MB in the
// page cache, hashed in path order with 1, 2 and the default number of threads (OrderedHasher, as the
// folder run hashes), against `xargs -P N openssl dgst -sha256` over the same files in the same run.
// Each time is the best of three passes. Prints figures only; never fails.
//
//   bench_parallel_hashing [FILES]   (default 300; about 3.8 GB in the temporary folder, removed at the end)

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/single_file/hashing.h"
#include "core/single_file/ordered_hasher.h"

namespace fs = std::filesystem;

namespace {

double best_of_three(const std::function<void()>& work) {
    double best = 0;
    for (int pass = 0; pass < 3; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = pass == 0 ? took : std::min(best, took);
    }
    return best;
}

void hash_all(const std::vector<fs::path>& paths, std::size_t workers) {
    mcd::core::OrderedHasher hasher(paths, workers, {});
    std::size_t done = 0;
    while (const auto outcome = hasher.next()) {
        done += outcome->error ? 0u : 1u;
    }
    if (done != paths.size()) {
        std::printf("only %zu of %zu files hashed\n", done, paths.size());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t files = argc > 1 ? std::stoul(argv[1]) : 300;
    const fs::path base = fs::temp_directory_path() / ("mcd-bench-parallel-" + std::to_string(::getpid()));
    fs::create_directories(base);
    std::vector<fs::path> paths;
    std::mt19937_64 random(files);
    std::uniform_int_distribution<std::size_t> megabytes(1, 20);
    std::vector<std::uint64_t> block((std::size_t{1} << 20) / 8);
    std::uintmax_t total = 0;
    for (std::size_t i = 0; i < files + 3; ++i) {
        const std::size_t size_mb = i < files ? megabytes(random) : 200;
        paths.push_back(base / ("tool-" + std::to_string(i) + ".exe"));
        std::ofstream out(paths.back(), std::ios::binary);
        for (std::size_t mb = 0; mb < size_mb; ++mb) {
            for (auto& word : block) {
                word = random();
            }
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(block.size() * 8));
        }
        total += size_mb;
    }
    std::sort(paths.begin(), paths.end());
    ::sync();
    const std::size_t cores = mcd::core::hashing_workers();
    std::printf("Hashing-Phase: %zu Dateien, %ju MB im Seitencache, %zu Kerne (Standard-Threads)\n",
                paths.size(), total, cores);
    hash_all(paths, cores);  // brings every file into the page cache

    const double one = best_of_three([&] { hash_all(paths, 1); });
    const double two = best_of_three([&] { hash_all(paths, 2); });
    const double many = best_of_three([&] { hash_all(paths, cores); });
    const std::string command = "cd '" + base.string() + "' && ls | xargs -P " + std::to_string(cores) +
                                " -n 4 openssl dgst -sha256 > /dev/null";
    const double reference = best_of_three([&] {
        if (std::system(command.c_str()) != 0) {
            std::printf("openssl failed\n");
        }
    });
    std::printf("1 Thread:   %7.3f s\n", one);
    std::printf("2 Threads:  %7.3f s  (ratio to 1 thread %.2f, goal <= 0.65)\n", two, two / one);
    std::printf("%zu Threads: %7.3f s  (ratio to 1 thread %.2f)\n", cores, many, many / one);
    std::printf("xargs -P %zu openssl dgst: %7.3f s  (ratio %zu threads : openssl %.2f, goal <= 1.2)\n",
                cores, reference, cores, many / reference);
    fs::remove_all(base);
    return 0;
}
