#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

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

// `files` distinct executables of `bytes` random bytes below `root`, 100 to a folder ("d0/tool-0.exe", …),
// the same for the same arguments; returns their paths in the order written.
inline std::vector<std::filesystem::path> write_random_tree(const std::filesystem::path& root,
                                                            std::size_t files, std::size_t bytes) {
    std::vector<std::filesystem::path> paths;
    paths.reserve(files);
    std::mt19937_64 random(files);
    std::string content(bytes, '\0');
    for (std::size_t i = 0; i < files; ++i) {
        for (auto& c : content) {
            c = static_cast<char>(random());
        }
        // Names built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + std::to_string here.
        std::string folder_name = "d";
        folder_name += std::to_string(i / 100);
        std::string file_name = "tool-";
        file_name += std::to_string(i);
        file_name += ".exe";
        const std::filesystem::path folder = root / folder_name;
        std::filesystem::create_directories(folder);
        paths.push_back(folder / file_name);
        std::ofstream(paths.back(), std::ios::binary) << content;
    }
    return paths;
}

}  // namespace mcd::bench
