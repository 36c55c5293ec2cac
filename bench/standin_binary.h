#pragma once

#include <filesystem>

#include "platform/environment.h"

namespace mcd::bench {

// MCD_STANDIN_PATH, or the stand-in of the same build tree.
inline std::filesystem::path standin_binary() {
    if (const auto given = mcd::platform::get_environment("MCD_STANDIN_PATH")) {
        return *given;
    }
    return mcd::platform::executable_path().parent_path().parent_path() / "tools" / "vt-standin" /
           "vt-standin";
}

}  // namespace mcd::bench
