#pragma once

// Reads e-mail drafts with Python's own e-mail package (tests/data/mail/read_draft.py), an
// implementation independent of ours, so the tests see what a real mail parser makes of them.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include "support/test_support.h"

namespace mcd::testing {

inline std::optional<std::filesystem::path> find_python3() {
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return std::nullopt;
    }
    std::string_view rest(path);
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (folder.empty()) {
            continue;
        }
        const std::filesystem::path candidate = std::filesystem::path(folder) / "python3";
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

inline constexpr const char* NO_PYTHON_MESSAGE =
    "python3 was not found on PATH; the drafts cannot be checked with Python's e-mail parser";

// Parses the draft files in one run of the reader and returns one JSON object per file, in order; fails
// the calling test (and returns an empty array) when the reader fails.
inline nlohmann::json read_drafts_with_python(const std::filesystem::path& python,
                                              const std::vector<std::filesystem::path>& drafts) {
    const std::filesystem::path script = std::filesystem::path(MCD_TEST_DATA_DIR) / "mail" / "read_draft.py";
    std::vector<std::string> args = {script.string()};
    for (const auto& draft : drafts) {
        args.push_back(draft.string());
    }
    const ProcessResult result = run_process(python, args);
    if (result.status != 0) {
        ADD_FAILURE() << "read_draft.py failed with status " << result.status << ":\n" << result.err;
        return nlohmann::json::array();
    }
    nlohmann::json parsed = nlohmann::json::parse(result.out);
    if (parsed.size() != drafts.size()) {
        ADD_FAILURE() << "read_draft.py answered for " << parsed.size() << " of " << drafts.size()
                      << " files";
        return nlohmann::json::array();
    }
    return parsed;
}

inline nlohmann::json read_draft_with_python(const std::filesystem::path& python,
                                             const std::filesystem::path& draft) {
    const nlohmann::json parsed = read_drafts_with_python(python, {draft});
    return parsed.empty() ? nlohmann::json::object() : parsed[0];
}

}  // namespace mcd::testing
