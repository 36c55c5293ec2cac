#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace mcd {

// A quota pause this long or longer means the day's requests are used up.
inline constexpr long long DAILY_LIMIT_PAUSE_SECONDS = 3600;
// The pause after a 429 answer that names none.
inline constexpr long long DEFAULT_QUOTA_PAUSE_SECONDS = 65;

// Every failure of the VirusTotal access, every cancellation and every download failure. The text is a
// German sentence meant for the user; `status_code` is the HTTP status when there was one and decides
// whether a runner retries.
class VirusTotalError : public std::runtime_error {
  public:
    explicit VirusTotalError(const std::string& message, std::optional<int> status = std::nullopt)
        : std::runtime_error(message), status_code(status) {}

    std::optional<int> status_code;
};

// The user stopped the operation (a stop token or the client's close()). Not a failure: callers that
// report failures tell it apart by this type; the text is the operation's own German cancellation line.
class VirusTotalCancelled : public VirusTotalError {
  public:
    explicit VirusTotalCancelled(const std::string& message) : VirusTotalError(message) {}
};

// HTTP 404: the service does not know the file or analysis.
class VirusTotalNotFound : public VirusTotalError {
  public:
    using VirusTotalError::VirusTotalError;
};

// HTTP 401 or 403.
class VirusTotalUnauthorized : public VirusTotalError {
  public:
    using VirusTotalError::VirusTotalError;
};

// HTTP 429, or the local daily limit reached before a request. A pause of 3600 s or more means the day's
// quota is gone; a shorter one may be waited out and the call repeated.
class VirusTotalQuotaExceeded : public VirusTotalError {
  public:
    VirusTotalQuotaExceeded(const std::string& message, std::optional<int> status, long long retry_after = 0)
        : VirusTotalError(message, status), retry_after_seconds(retry_after) {}

    // The day's quota is gone: the pause lasts an hour or more and ends a run rather than delaying it.
    bool is_daily_limit() const { return retry_after_seconds >= DAILY_LIMIT_PAUSE_SECONDS; }

    long long retry_after_seconds = 0;
};

}  // namespace mcd
