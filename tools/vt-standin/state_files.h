#pragma once

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace mcd::standin {

// Writes the file beside the target first and renames it into place, so a reader polling for the
// file never sees it half-written. Throws std::filesystem::filesystem_error.
void write_file_atomically(const std::filesystem::path& target, const std::string& content);

// `requests.jsonl`: one compact JSON object per request, flushed line by line so that tests can read
// it while the server runs. Starts empty. Thread-safe.
class RequestLog {
  public:
    explicit RequestLog(const std::filesystem::path& path);
    void append(const nlohmann::ordered_json& line);

  private:
    std::mutex mutex_;
    std::ofstream out_;
};

}  // namespace mcd::standin
