#pragma once

#include <functional>
#include <string>

namespace mcd::core {

using ProgressText = std::function<void(const std::string& message)>;

// Progress of a long operation: a stage word, a German message and a whole-number percentage
// (0 to 100; pauses carry 0).
using ProgressCallback =
    std::function<void(const std::string& stage, const std::string& message, int percent)>;

// Percentage only (hashing).
using PercentCallback = std::function<void(int percent)>;

}  // namespace mcd::core
