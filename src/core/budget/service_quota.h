#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/service/key_check.h"
#include "core/service/models.h"

namespace mcd::core {

class VirusTotalClient;

// One period of the key's quota as the service states it.
struct QuotaFigure {
    long long used = 0;
    long long allowed = 0;
};

// The service's answer to GET /users/{id}/overall_quotas. Answers nest each period's counts under "user"
// (the key's own account) and "group", or give them flat; the user's counts are taken when present.
struct ServiceQuota {
    QuotaFigure daily;
    std::optional<QuotaFigure> monthly;
    std::optional<QuotaFigure> hourly;
    std::string scope;  // "user", "group" or "" (flat), for the daily figures
};

// Throws VirusTotalError with a German text when the answer holds no readable daily figures.
ServiceQuota read_service_quota(const Json& body);

// What the service counts beside the local counter: "VirusTotal zählt heute 83 von 500 Anfragen für diesen
// Schlüssel; lokal gezählt: 80.", then the day's and the month's figures ("Heute (UTC): 83 von 500
// Anfragen verbraucht"), the hour's where given, and the local counter after it was raised to the
// service's count (`local`, from `counted` before) with the daily stop at `limit`.
std::vector<std::string> service_quota_lines(const ServiceQuota& quota, long long counted, long long local,
                                             int limit);

// The key dialog's test: one counted request for the key's quota. Accepted when the service answers it
// (details: the lines above, the local counter raised as by --quota); refused for 401/403. Where the
// service does not give the quota for this key (404) the key is checked once more by a report look-up
// (check_api_key), and the details say that no figures came.
KeyCheck check_api_key_with_quota(VirusTotalClient& client, std::stop_token stop = {});

}  // namespace mcd::core
