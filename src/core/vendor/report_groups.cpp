#include "core/vendor/report_groups.h"

#include <algorithm>
#include <utility>

#include "core/support/text.h"

namespace mcd::core {

namespace {

std::string key_of(const std::string& name) {
    return support::casefold(support::trim(name));
}

VendorEntry entry_of(const VendorData& data, const std::string& engine) {
    if (const VendorEntry* found = data.entry_for_engine(engine)) {
        return *found;
    }
    VendorEntry entry;
    entry.id = key_of(engine);
    entry.display_name = engine;
    entry.engines = {key_of(engine)};
    entry.archive = data.default_archive;
    entry.source = "nicht in den Herstellerdaten";
    entry.checked = "nicht geprüft";
    return entry;
}

}  // namespace

std::vector<std::string> ReportGroup::engines() const {
    std::vector<std::string> names;
    for (const EngineResult& detection : detections) {
        names.push_back(detection.engine);
    }
    return names;
}

std::vector<ReportGroup> group_detections(const std::vector<EngineResult>& detections, const VendorData& data,
                                          const std::map<std::string, std::string>& addresses) {
    std::vector<ReportGroup> groups;
    for (const EngineResult& detection : detections) {
        const std::string source = data.source_engine(detection.engine);
        VendorEntry vendor = entry_of(data, source);
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const ReportGroup& other) { return other.vendor.id == vendor.id; });
        if (group == groups.end()) {
            apply_vendor_address(vendor, source, addresses);
            groups.push_back({std::move(vendor), source, {}});
            group = std::prev(groups.end());
        }
        // The source engine's own detection leads, so the report is named after the engine the vendor knows.
        if (key_of(detection.engine) == key_of(group->source_engine)) {
            group->detections.insert(group->detections.begin(), detection);
        } else {
            group->detections.push_back(detection);
        }
    }
    return groups;
}

}  // namespace mcd::core
