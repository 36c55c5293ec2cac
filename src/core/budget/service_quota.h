#pragma once

#include <optional>
#include <string>

#include "core/service/models.h"

namespace mcd::core {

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

}  // namespace mcd::core
