#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/service/models.h"
#include "core/vendor/vendor_data.h"

namespace mcd::core {

// What the checks of the guidance rules look at besides the detection itself.
struct DetectionContext {
    std::size_t detections = 0;    // engines that flag the file
    std::size_t clean = 0;         // engines that looked and found nothing ("undetected", "harmless")
    std::string signature_status;  // the local file's, as the signature check writes it
};

// The context a report gives; the signature status comes from the local file.
DetectionContext detection_context(const FileReport& report, const std::string& signature_status);
// The same from the detections alone and the number of engines that answered.
DetectionContext detection_context(const std::vector<EngineResult>& detections, std::size_t engines,
                                   const std::string& signature_status);

// The rules of the data file that apply to this detection, in file order.
std::vector<const GuidanceRule*> guidance_for(const VendorData& data, const EngineResult& detection,
                                              const DetectionContext& context);

// "Hinweis (Maschinelles Lernen oder Heuristik): …" per applying rule, with its source.
std::vector<std::string> guidance_lines(const VendorData& data, const EngineResult& detection,
                                        const DetectionContext& context);

}  // namespace mcd::core
