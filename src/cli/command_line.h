#pragma once

#include <filesystem>
#include <iosfwd>
#include <stop_token>
#include <string>
#include <vector>

namespace mcd::support {
class Clock;
}

namespace mcd::cli {

struct CommandLineContext {
    // The folder the user started the program from; relative path arguments are taken from here.
    std::filesystem::path start_folder;
    // Time for the client's pacing and the case records; null: the real clock. Tests pass a virtual one.
    support::Clock* clock = nullptr;
    // Set when the user interrupts the program (Ctrl+C, SIGTERM): a run stops at its next step, is saved,
    // and the command line ends with status 130.
    std::stop_token stop;
    // Where --store-key reads the key; null: the process's standard input (without echo at a terminal).
    std::istream* in = nullptr;
};

// Runs the command line with the arguments after the program name and returns the exit status:
// 0 done, 2 parser error or missing file/folder, 3 upload needed, 4 VirusTotal error or no usable key (also
// a secret store that failed), 5 folder or website run with errors, 6 one of the program's own files could
// not be written for lack of space or rights, 130 interrupted. With --json every failure also prints
// {"error", "exit_status"} to `out`. Other errors pass to the caller.
int main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
         const CommandLineContext& context);

}  // namespace mcd::cli
