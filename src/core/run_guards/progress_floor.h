#pragma once

#include <memory>

#include "core/service/progress.h"

namespace mcd::core {

// The highest percentage a run has shown so far. A runner resets it when a run starts.
class ProgressFloor {
  public:
    void reset() { highest_ = 0; }
    // The percentage to show for `percent`: never below one shown before in the same run.
    int raise(int percent);

  private:
    int highest_ = 0;
};

// Passes every progress call on to `target` with a percentage that never falls below the highest one
// since `floor` was last reset; the phases of a run estimate their shares separately, and a pause or a
// new phase would otherwise move a progress bar backwards. An empty target stays empty.
ProgressCallback never_backwards(ProgressCallback target, std::shared_ptr<ProgressFloor> floor);

}  // namespace mcd::core
