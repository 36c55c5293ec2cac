#include "core/release_gate/release_reports.h"

#include <algorithm>
#include <map>

#include "core/support/text.h"
#include "core/vendor/contacts.h"

namespace mcd::core {

namespace {

using OJson = nlohmann::ordered_json;

std::string first_place(const GateFile& file) {
    return file.places.empty() ? file.sha256 : file.places.front();
}

}  // namespace

OJson sarif_log(const GateVerdict& verdict, std::string_view tool_version) {
    std::vector<std::string> engines;  // rule order: first appearance
    for (const GateFileVerdict& file : verdict.files) {
        for (const GateDetection& detection : file.detections) {
            if (std::find(engines.begin(), engines.end(), detection.engine.engine) == engines.end()) {
                engines.push_back(detection.engine.engine);
            }
        }
    }
    std::map<std::string, std::size_t> rule_index;
    OJson rules = OJson::array();
    for (const std::string& engine : engines) {
        const VendorContact vendor = contact_for(engine);
        rule_index[engine] = rules.size();
        rules.push_back({{"id", engine},
                         {"shortDescription", {{"text", "Erkennung durch " + engine}}},
                         {"help", {{"text", "Hersteller: " + vendor.display_name + " – " + vendor.url}}},
                         {"helpUri", vendor.url}});
    }
    OJson results = OJson::array();
    for (const GateFileVerdict& file : verdict.files) {
        for (const GateDetection& detection : file.detections) {
            const std::string& engine = detection.engine.engine;
            std::string level = "warning";
            std::string text =
                engine + ": " +
                (detection.engine.result.empty() ? detection.engine.category : detection.engine.result);
            if (!detection.rules.empty()) {
                level = "error";
                text += " – Freigabe verweigert (" + support::joined(detection.rules) + ")";
            } else if (detection.allowed) {
                level = "note";
                text += " – erlaubt bis " + detection.allowed->until + ": " + detection.allowed->reason;
            }
            OJson locations = OJson::array();
            for (const std::string& place : file.file.places) {
                locations.push_back({{"physicalLocation", {{"artifactLocation", {{"uri", place}}}}}});
            }
            OJson result = {
                {"ruleId", engine},
                {"ruleIndex", rule_index[engine]},
                {"level", level},
                {"message", {{"text", text}}},
                {"locations", locations},
                {"partialFingerprints", {{"sha256AndEngine/v1", file.file.sha256 + ":" + engine}}}};
            OJson properties = {{"sha256", file.file.sha256}};
            if (!file.file.permalink.empty()) {
                properties["virustotal"] = file.file.permalink;
            }
            result["properties"] = properties;
            if (!file.file.permalink.empty()) {
                result["relatedLocations"] = OJson::array(
                    {{{"id", 0},
                      {"physicalLocation", {{"artifactLocation", {{"uri", file.file.permalink}}}}},
                      {"message", {{"text", "VirusTotal"}}}}});
            }
            results.push_back(std::move(result));
        }
    }
    OJson driver = {{"name", "merlicon-desk"},
                    {"version", std::string(tool_version)},
                    {"informationUri", "https://www.virustotal.com/"},
                    {"rules", rules}};
    return {{"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
            {"version", "2.1.0"},
            {"runs", OJson::array({{{"tool", {{"driver", driver}}}, {"results", results}}})}};
}

std::string junit_xml(const GateVerdict& verdict, std::string_view suite_name) {
    std::size_t failures = 0;
    std::size_t skipped = 0;
    std::string cases;
    for (const GateFileVerdict& file : verdict.files) {
        cases += "    <testcase classname=\"" + support::xml_escaped(suite_name) + "\" name=\"" +
                 support::xml_escaped(first_place(file.file)) + "\">\n";
        if (file.file.status == "unknown") {
            ++skipped;
            cases += "      <skipped message=\"VirusTotal unbekannt, nicht hochgeladen" +
                     std::string(file.trips() ? " – Freigabe verweigert (" +
                                                    support::xml_escaped(support::joined(file.rules)) + ")"
                                              : "") +
                     "\"/>\n";
        } else if (file.trips()) {
            ++failures;
            std::vector<std::string> engines;
            for (const GateDetection& detection : file.detections) {
                if (!detection.rules.empty()) {
                    engines.push_back(detection.engine.engine);
                }
            }
            const std::string message = "Freigabe verweigert (" + support::joined(file.rules) + ")" +
                                        (engines.empty() ? std::string() : ": " + support::joined(engines));
            cases += "      <failure type=\"release-gate\" message=\"" + support::xml_escaped(message) +
                     "\">" +
                     support::xml_escaped(message + "\nSHA-256: " + file.file.sha256 +
                                          (file.file.permalink.empty() ? "" : "\n" + file.file.permalink)) +
                     "</failure>\n";
        }
        cases += "    </testcase>\n";
    }
    const std::string counts = " tests=\"" + std::to_string(verdict.files.size()) + "\" failures=\"" +
                               std::to_string(failures) + "\" errors=\"0\" skipped=\"" +
                               std::to_string(skipped) + "\"";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"merlicon-desk\"" + counts +
           ">\n  <testsuite name=\"" + support::xml_escaped(suite_name) + "\"" + counts + ">\n" + cases +
           "  </testsuite>\n</testsuites>\n";
}

std::string replace_marked_block(std::string_view page, std::string_view block) {
    const std::size_t begin = page.find(SUMMARY_BEGIN);
    const std::size_t end =
        begin == std::string_view::npos ? std::string_view::npos : page.find(SUMMARY_END, begin);
    std::string_view body = block;
    if (!body.empty() && body.back() == '\n') {
        body.remove_suffix(1);  // the page's own line break after the end marker stays
    }
    if (end == std::string_view::npos) {
        std::string text(page);
        if (!text.empty() && text.back() != '\n') {
            text += '\n';
        }
        if (!text.empty()) {
            text += '\n';
        }
        return text + std::string(block);
    }
    return std::string(page.substr(0, begin)) + std::string(body) +
           std::string(page.substr(end + SUMMARY_END.size()));
}

}  // namespace mcd::core
