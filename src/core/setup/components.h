#pragma once

#include <string>
#include <vector>

namespace mcd::core {

// A library the program is built from, for the information dialog.
struct Component {
    std::string name;
    std::string version;  // as the library reports it at run time or in its header; empty when it tells none
    std::string licence;
};

// The libraries the program is built from, in the order of their role (service, data, text, logging,
// command line, key store), except the window's toolkit, which the window adds.
std::vector<Component> program_components();

}  // namespace mcd::core
