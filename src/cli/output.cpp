#include "cli/output.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <ostream>

#include "core/support/json_file.h"

namespace mcd::cli {

core::Json _report_payload(const core::FileReport& report) {
    core::Json results = core::Json::array();
    for (const auto& engine : report.detections()) {
        core::Json entry = core::Json::object();
        entry["engine"] = engine.engine;
        entry["category"] = engine.category;
        entry["result"] = engine.result;
        results.push_back(std::move(entry));
    }
    core::Json payload = core::Json::object();
    payload["sha256"] = report.sha256;
    payload["detections"] = report.detection_count();
    payload["engines"] = report.engine_count();
    payload["last_analysis"] = report.last_analysis_text();
    payload["permalink"] = report.permalink;
    payload["results"] = std::move(results);
    return payload;
}

void _print(std::ostream& out, const core::Json& payload, bool as_json) {
    if (as_json) {
        out << support::dump_json(payload) << "\n";
        return;
    }
    out << payload.value("message", "") << "\n";
    const std::string sha256 = payload.value("sha256", "");
    if (!sha256.empty()) {
        out << "SHA-256: " << sha256 << "\n";
    }
    const auto report = payload.find("report");
    if (report != payload.end() && report->is_object()) {
        out << "Ergebnis: " << report->value("detections", 0) << " von " << report->value("engines", 0)
            << " Engines melden einen Fund.\n";
        out << "Bericht: " << report->value("permalink", "") << "\n";
    }
}

std::string progress_line(int percent, const std::string& message) {
    return fmt::format("{:3d}%  {}", percent, message);
}

}  // namespace mcd::cli
