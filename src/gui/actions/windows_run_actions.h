#pragma once

namespace mcd::gui {

// What the folder view and the navigation ask of the Windows-application runs.
class WindowsRunActions {
  public:
    virtual ~WindowsRunActions() = default;
    virtual void start_windows_scan() = 0;
};

}  // namespace mcd::gui
