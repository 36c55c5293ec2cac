#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace mcd::standin {

// What a matching fault rule asks the server to do instead of (or before) the normal answer.
struct FaultAction {
    std::size_t rule_index = 0;
    int status = 0;  // 0: no answer of its own; the normal handling follows the delay
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string content_type;
    int delay_ms = 0;
    bool hang = false;  // keep the request open (up to hang_ms), then drop the connection
    int hang_ms = 0;
    bool close = false;                            // drop the connection without an answer
    std::optional<std::size_t> stall_after_bytes;  // send this much of the body, then stall and drop
    int trickle_bytes_per_second = 0;              // send the body this slowly (0: at once)
    bool lose_answer = false;  // handle the request (uploads become known), then hang and drop unanswered
};

// The rules of a faults file, read again whenever the file changes. Thread-safe.
class FaultSet {
  public:
    FaultSet() = default;
    // Throws std::runtime_error when the file exists but is not a valid rule list.
    FaultSet(std::filesystem::path file, int max_hang_ms);

    // The first rule that matches and is not used up; counts the match against the rule.
    std::optional<FaultAction> match(const std::string& method, const std::string& target);

  private:
    struct Rule {
        std::string method;  // empty: any
        std::regex path;
        FaultAction action;
        int skip = 0;              // matches to let through before the rule fires
        std::optional<int> times;  // absent: always
        int seen = 0;
        int used = 0;
    };

    void reload_if_changed();
    std::vector<Rule> parse(const std::string& text) const;

    std::filesystem::path file_;
    int max_hang_ms_ = 30000;
    std::mutex mutex_;
    std::vector<Rule> rules_;
    std::optional<std::filesystem::file_time_type> stamp_;
    std::uintmax_t size_ = 0;
};

}  // namespace mcd::standin
