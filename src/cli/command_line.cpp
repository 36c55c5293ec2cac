#include "cli/command_line.h"

#include <ostream>

#include "core/config.h"

namespace mcd::cli {

int main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
         const CommandLineContext&) {
    if (args.size() == 1 && args.front() == "--version") {
        out << core::APP_NAME << " " << core::APP_VERSION << "\n";
        return 0;
    }
    err << "Die Befehlszeile ist in diesem Build noch nicht enthalten; verfügbar ist nur --version.\n";
    return 2;
}

}  // namespace mcd::cli
