#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace mcd::cli {

struct CommandLineContext {
    // The folder the user started the program from; relative path arguments are taken from here.
    std::filesystem::path start_folder;
};

// Runs the command line with the arguments after the program name and returns the exit status.
int main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
         const CommandLineContext& context);

}  // namespace mcd::cli
