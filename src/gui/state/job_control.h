#pragma once

namespace mcd::gui {

// What every Cancel button asks for: the running job stops (idle: the status goes back to "Bereit").
class JobControl {
  public:
    virtual ~JobControl() = default;
    virtual void cancel() = 0;
};

}  // namespace mcd::gui
