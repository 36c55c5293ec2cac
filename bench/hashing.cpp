// Hashes a 1 GiB file with sha256_file and with `openssl dgst -sha256` in the same run and prints both
// times, their ratio (goal: at most 1.05) and the peak resident memory. Prints figures only; never fails.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/single_file/hashing.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t FILE_SIZE = std::size_t{1} << 30;
constexpr int ROUNDS = 3;

// Removes the folder and its file whatever happens.
class ScratchFolder {
  public:
    ScratchFolder() : path_(fs::temp_directory_path() / ("mcd-bench-hashing-" + std::to_string(::getpid()))) {
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

void write_test_file(const fs::path& path) {
    std::vector<char> block(1 << 20);
    std::mt19937_64 random(20250307);
    std::ofstream out(path, std::ios::binary);
    for (std::size_t written = 0; written < FILE_SIZE; written += block.size()) {
        for (std::size_t i = 0; i + 8 <= block.size(); i += 8) {
            const std::uint64_t value = random();
            std::copy_n(reinterpret_cast<const char*>(&value), 8, block.data() + i);
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct PipeCloser {
    void operator()(std::FILE* pipe) const { ::pclose(pipe); }
};

// The digest printed by openssl, or empty text when it could not be run.
std::string openssl_digest(const fs::path& file) {
    const std::string command = "openssl dgst -sha256 -r '" + file.string() + "' 2>/dev/null";
    std::unique_ptr<std::FILE, PipeCloser> pipe(::popen(command.c_str(), "r"));
    if (!pipe) {
        return {};
    }
    std::array<char, 256> buffer{};
    std::string text;
    while (std::fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) {
        text += buffer.data();
    }
    return text.substr(0, std::min<std::size_t>(64, text.size()));
}

long peak_rss_kib(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main() {
    try {
        ScratchFolder scratch;
        const fs::path file = scratch.path() / "one-gib.bin";
        std::cout << "Erzeuge 1 GiB Testdatei in " << scratch.path().string() << " ..." << std::endl;
        write_test_file(file);
        const long rss_before = peak_rss_kib(RUSAGE_SELF);

        // Both read the file from the page cache: one untimed pass warms it, then the best of three each.
        mcd::core::sha256_file(file);
        double ours = 1e9;
        double openssl = 1e9;
        std::string our_digest;
        std::string their_digest;
        for (int round = 0; round < ROUNDS; ++round) {
            auto start = std::chrono::steady_clock::now();
            their_digest = openssl_digest(file);
            openssl = std::min(openssl, seconds_since(start));

            start = std::chrono::steady_clock::now();
            our_digest = mcd::core::sha256_file(file);
            ours = std::min(ours, seconds_since(start));
        }

        const double ratio = ours / openssl;
        std::printf("sha256_file          %.3f s  (%.0f MiB/s)\n", ours, 1024.0 / ours);
        std::printf("openssl dgst -sha256 %.3f s  (%.0f MiB/s)\n", openssl, 1024.0 / openssl);
        std::printf("Verhältnis           %.3f  (Ziel <= 1.05: %s)\n", ratio,
                    ratio <= 1.05 ? "erreicht" : "verfehlt");
        std::printf("Spitzen-RSS          %ld KiB vor dem Hashen, %ld KiB danach (openssl: %ld KiB)\n",
                    rss_before, peak_rss_kib(RUSAGE_SELF), peak_rss_kib(RUSAGE_CHILDREN));
        std::printf("Prüfsummen           %s\n", their_digest.empty()         ? "openssl nicht ausführbar"
                                                 : our_digest == their_digest ? "gleich"
                                                                              : "VERSCHIEDEN");
    } catch (const std::exception& error) {
        std::cout << "Benchmark nicht möglich: " << error.what() << std::endl;
    }
    return 0;
}
