#pragma once

#include <functional>
#include <string>

namespace mcd::gui {

enum class RecordView { folder, website, both };

// What the pump needs of the window. Every call comes on the window's thread.
class PumpHost {
  public:
    virtual ~PumpHost() = default;
    // Redraws the shown view and the window's own status texts.
    virtual void refresh_views() = 0;
    // Redraws the folder or the website view, and only when it is the shown view.
    virtual void refresh_record_view(RecordView which) = 0;
    // The status bar text.
    virtual void show_status(const std::string& text) = 0;
    // A modal error box; it may run a nested event loop.
    virtual void show_error(const std::string& title, const std::string& text) = 0;
    // The folder and website run controls go back to "not running".
    virtual void release_run_controls() = 0;
    // Runs a command's success operation. The window may wrap it; by default it is just called.
    virtual void run_success(const std::function<void()>& operation) { operation(); }
};

}  // namespace mcd::gui
