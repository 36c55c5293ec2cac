#include "core/run_guards/progress_floor.h"

#include <algorithm>
#include <utility>

namespace mcd::core {

int ProgressFloor::raise(int percent) {
    highest_ = std::max(highest_, std::clamp(percent, 0, 100));
    return highest_;
}

ProgressCallback never_backwards(ProgressCallback target, std::shared_ptr<ProgressFloor> floor) {
    if (!target) {
        return {};
    }
    return [target = std::move(target), floor = std::move(floor)](const std::string& stage,
                                                                  const std::string& message, int percent) {
        target(stage, message, floor->raise(percent));
    };
}

}  // namespace mcd::core
