#pragma once

// Shared by the tracker tests: the service's answers for one file, scripted day by day through the
// stand-in's fault rules (a rule that answers GET /files/{sha256} with a report of the test's making).

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/service/models.h"
#include "core/support/time_text.h"

namespace mcd::core::tracking_testing {

inline constexpr double DAY = 86400.0;

// engine name → category ("malicious", "undetected", …)
using Verdicts = std::map<std::string, std::string>;

// The body of a file report as the service sends it.
inline nlohmann::json report_body(const std::string& sha256, const std::string& name, long long analysis_date,
                                  const Verdicts& verdicts) {
    nlohmann::json results = nlohmann::json::object();
    nlohmann::json stats = {{"malicious", 0}, {"undetected", 0}};
    for (const auto& [engine, category] : verdicts) {
        const bool detects = category == "malicious" || category == "suspicious";
        results[engine] = {
            {"category", category},
            {"engine_name", engine},
            {"engine_version", "1.0"},
            {"engine_update", "20250301"},
            {"method", "blacklist"},
            {"result", detects ? nlohmann::json("Gen:Variant." + engine) : nlohmann::json(nullptr)}};
        stats[category] = stats.value(category, 0) + 1;
    }
    return {{"data",
             {{"id", sha256},
              {"type", "file"},
              {"attributes",
               {{"sha256", sha256},
                {"meaningful_name", name},
                {"last_analysis_date", analysis_date},
                {"last_analysis_stats", stats},
                {"last_analysis_results", results}}}}}};
}

inline FileReport report_of(const std::string& sha256, const std::string& name, long long analysis_date,
                            const Verdicts& verdicts) {
    return FileReport::from_api(Json::parse(report_body(sha256, name, analysis_date, verdicts).dump()));
}

// A fault rule of the stand-in that answers the file's report with this body.
inline nlohmann::json scripted_answer(const std::string& sha256, const nlohmann::json& body) {
    return {{"method", "GET"}, {"path", "/files/" + sha256 + "$"}, {"status", 200}, {"body", body}};
}

inline long long unix_at(std::chrono::system_clock::time_point moment) {
    return support::to_unix_seconds(moment);
}

}  // namespace mcd::core::tracking_testing
