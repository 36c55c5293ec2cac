#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/service/models.h"
#include "core/vendor/vendor_data.h"

namespace mcd::core {

// The detections that one report answers: those of one vendor's engine and of the engines that use it.
struct ReportGroup {
    VendorEntry vendor;                    // who gets the report, with the user's addresses laid over
    std::string source_engine;             // the engine the others use (as the data file spells it)
    std::vector<EngineResult> detections;  // the first names the report (the source's own when present)

    std::vector<std::string> engines() const;
};

// Groups detections by the vendor whose engine they come from (the data file's shared engines, then the
// vendor rows), in the order of each group's first detection. Every detection lands in exactly one group.
std::vector<ReportGroup> group_detections(const std::vector<EngineResult>& detections, const VendorData& data,
                                          const std::map<std::string, std::string>& addresses = {});

}  // namespace mcd::core
