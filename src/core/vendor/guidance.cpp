#include "core/vendor/guidance.h"

#include <algorithm>

#include "core/support/text.h"

namespace mcd::core {

namespace {

bool applies(const GuidanceRule& rule, const EngineResult& detection, const DetectionContext& context) {
    if (rule.kind == "verdict_pattern") {
        // Padded with blanks so that a pattern may ask for a word boundary (" ml ").
        std::string verdict = " ";
        verdict += support::casefold(detection.result);
        verdict += ' ';
        return std::any_of(rule.patterns.begin(), rule.patterns.end(), [&](const std::string& pattern) {
            return !pattern.empty() && verdict.find(pattern) != std::string::npos;
        });
    }
    if (rule.kind == "lone_detection") {
        return context.detections > 0 &&
               context.detections <= static_cast<std::size_t>(std::max(rule.max_detections, 0)) &&
               context.clean >= static_cast<std::size_t>(std::max(rule.min_clean, 0));
    }
    if (rule.kind == "unsigned") {
        const std::string status = support::trim(context.signature_status);
        return std::find(rule.statuses.begin(), rule.statuses.end(), status) != rule.statuses.end();
    }
    if (rule.kind == "engine") {
        const std::string engine = support::casefold(support::trim(detection.engine));
        return std::find(rule.engines.begin(), rule.engines.end(), engine) != rule.engines.end();
    }
    // A kind this release does not know (from a newer data file) never applies.
    return false;
}

}  // namespace

DetectionContext detection_context(const FileReport& report, const std::string& signature_status) {
    DetectionContext context;
    context.signature_status = signature_status;
    for (const EngineResult& engine : report.engines) {
        if (engine.is_detection()) {
            ++context.detections;
        } else if (engine.category == "undetected" || engine.category == "harmless") {
            ++context.clean;
        }
    }
    return context;
}

DetectionContext detection_context(const std::vector<EngineResult>& detections, std::size_t engines,
                                   const std::string& signature_status) {
    DetectionContext context;
    context.signature_status = signature_status;
    context.detections = detections.size();
    // Without the whole report every engine that did not flag the file counts as clean.
    context.clean = engines > detections.size() ? engines - detections.size() : 0;
    return context;
}

std::vector<const GuidanceRule*> guidance_for(const VendorData& data, const EngineResult& detection,
                                              const DetectionContext& context) {
    std::vector<const GuidanceRule*> rules;
    for (const GuidanceRule& rule : data.guidance) {
        if (applies(rule, detection, context)) {
            rules.push_back(&rule);
        }
    }
    return rules;
}

std::vector<std::string> guidance_lines(const VendorData& data, const EngineResult& detection,
                                        const DetectionContext& context) {
    std::vector<std::string> lines;
    for (const GuidanceRule* rule : guidance_for(data, detection, context)) {
        std::string line = "Hinweis (";
        line += rule->title;
        line += "): ";
        line += rule->text;
        if (!rule->source.empty()) {
            line += " Quelle: " + rule->source;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace mcd::core
