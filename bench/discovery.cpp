// Discovery over a generated tree next to find(1), in the same invocation, page cache warm: a folder run's
// search (one walk, then its numbered lines) against `find ROOT -iname '*.exe'` as a whole process, and the
// former search (a counting walk, then a collecting walk reporting each file) as the reference.
//
//   bench_discovery [FILES]      (default 200000; the tree is made below the temporary folder and removed)

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/folder_workflow/discovery.h"

// Builds a tree whose number of executables is known, takes the best of three timings each for
// find, the counting walk and the collecting walk, and deletes the tree before printing. The
// number counted while building is the yardstick for the other three results. The exit status
// depends on those counts alone; the speed goal is only printed.
extern char** environ;

namespace fs = std::filesystem;

namespace {

double seconds_of(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string numbered(const char* prefix, int number) {
    std::string text(prefix);
    text += std::to_string(number);
    return text;
}

// 10 % executables (some with upper-case extensions), the rest other files, 20 files per folder in a
// three-level tree.
std::size_t make_tree(const fs::path& root, std::size_t files) {
    const char* other[] = {".dll", ".txt", ".dat", ".exe.bak", ".ico"};
    std::size_t made = 0;
    std::size_t executables = 0;
    // No bound on a: one top folder holds 20 * 25 * 20 = 10,000 files, so the default 200,000
    // fills a0 to a19. Every level tests made, so the total is exact even when the last folder
    // stays partly filled.
    for (int a = 0; made < files; ++a) {
        for (int b = 0; b < 20 && made < files; ++b) {
            for (int c = 0; c < 25 && made < files; ++c) {
                const fs::path folder = root / numbered("a", a) / numbered("b", b) / numbered("c", c);
                fs::create_directories(folder);
                for (int f = 0; f < 20 && made < files; ++f, ++made) {
                    std::string name = numbered("file", f);
                    if (f % 10 == 0) {
                        // A full folder gets file0.exe and file10.EXE, which makes a walk that
                        // compares case-sensitively miss half.
                        name += (f == 0 ? ".exe" : ".EXE");
                        ++executables;
                    } else {
                        // Index 3 gives .exe.bak for files 3, 8, 13 and 18: names that contain
                        // .exe but must not be counted.
                        name += other[f % 5];
                    }
                    std::ofstream(folder / name).put('x');
                }
            }
        }
    }
    return executables;
}

std::size_t run_find(const fs::path& root) {
    int out[2];
    if (::pipe(out) != 0) {
        return 0;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // argv needs writable char pointers, so the arguments live in named strings that outlast the
    // spawn. No shell is involved, so find receives *.exe unexpanded.
    std::string a0 = "find", a1 = root.string(), a2 = "-iname", a3 = "*.exe";
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    pid_t pid = 0;
    posix_spawnp(&pid, "find", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::size_t lines = 0;
    char buffer[65536];
    ssize_t n = 0;
    // End of file comes only once all write ends are closed, hence the parent closes its own
    // first. Draining before waitpid keeps find from blocking on a full pipe.
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) {
        // Counting newlines instead of splitting paths makes it irrelevant where a read cuts a
        // line.
        lines += static_cast<std::size_t>(std::count(buffer, buffer + n, '\n'));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return lines;
}

struct Times {
    double best = 1e300;
    double worst = 0;
    void add(double seconds) {
        best = std::min(best, seconds);
        worst = std::max(worst, seconds);
    }
};

// What the runner's progress hands on: the message is copied, as a consumer keeping the last line does.
struct Sink {
    std::string last;
    std::size_t lines = 0;
    void operator()(const std::string& message, int) {
        last = message;
        ++lines;
    }
};

// The search as folder runs made it before: count, then collect with "[n/T] EXE-Datei gefunden: …" lines.
std::size_t two_walks(const fs::path& root, Sink& sink) {
    const std::size_t total = mcd::core::count_executables(root);
    const auto found =
        mcd::core::discover_executables(root, {}, {}, [&](std::size_t n, const fs::path& path) {
            std::string message = "[";
            message += std::to_string(n);
            message += "/";
            message += std::to_string(total);
            message += "] EXE-Datei gefunden: ";
            message += path.filename().string();
            sink(message, std::min<int>(24, 2 + static_cast<int>(22 * n / std::max<std::size_t>(total, 1))));
        });
    return found.size();
}

void print(const char* what, const Times& times, const Times& find) {
    std::printf("%-34s %7.3f s  %7.3f s  (%.2fx find, worst %.2fx)\n", what, times.best, times.worst,
                times.best / find.best, times.worst / find.worst);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t files = argc > 1 ? std::stoul(argv[1]) : 200000;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 5;
    const fs::path root = fs::temp_directory_path() / ("mcd-bench-discovery-" + std::to_string(::getpid()));
    std::printf("Erzeuge %zu Dateien unter %s ...\n", files, root.c_str());
    const std::size_t expected = make_tree(root, files);

    std::size_t found_find = run_find(root);  // also warms the page cache
    std::size_t counted = 0;
    std::size_t discovered = 0;
    std::size_t old_found = 0;
    std::size_t run_found = 0;
    Sink old_sink;
    Sink run_sink;
    // Interleaved rounds, so a change of the machine's load falls on every method alike.
    Times find_time, count_time, discover_time, old_time, run_time;
    for (int i = 0; i < rounds; ++i) {
        find_time.add(seconds_of([&] { found_find = run_find(root); }));
        count_time.add(seconds_of([&] { counted = mcd::core::count_executables(root); }));
        discover_time.add(seconds_of([&] { discovered = mcd::core::discover_executables(root).size(); }));
        old_time.add(seconds_of([&] { old_found = two_walks(root, old_sink); }));
        run_time.add(seconds_of(
            [&] { run_found = mcd::core::discover_for_run(root, {}, {}, std::ref(run_sink)).paths.size(); }));
    }
    fs::remove_all(root);

    std::printf("executables: expected %zu, find %zu, count %zu, discover %zu, before %zu, now %zu\n",
                expected, found_find, counted, discovered, old_found, run_found);
    std::printf("best and worst of %d rounds\n", rounds);
    std::printf("%-34s %7.3f s  %7.3f s\n", "find -iname '*.exe'", find_time.best, find_time.worst);
    print("count_executables", count_time, find_time);
    print("discover_executables (sorted)", discover_time, find_time);
    print("run's search before (two walks)", old_time, find_time);
    print("run's search now (one walk)", run_time, find_time);
    std::printf("now / before: %.2f; goal: now <= 1.0x find\n", run_time.best / old_time.best);
    const bool same = found_find == expected && counted == expected && discovered == expected &&
                      old_found == expected && run_found == expected && run_sink.lines == old_sink.lines;
    return same ? 0 : 1;
}
