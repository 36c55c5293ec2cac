#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gui/state/work_controller.h"

namespace mcd::gui::testing {

// Records what the pump asks of the window, in order, as short words ("views", "folder", "status:…").
class FakeHost : public PumpHost {
  public:
    void refresh_views() override { calls.push_back("views"); }
    void refresh_record_view(RecordView which) override {
        calls.push_back(which == RecordView::folder ? "folder" : "website");
    }
    void show_status(const std::string& text) override { calls.push_back("status:" + text); }
    void show_error(const std::string& title, const std::string& text) override {
        calls.push_back("error:" + title + ":" + text);
        if (on_error) {
            on_error();
        }
    }
    void release_run_controls() override { calls.push_back("release"); }

    int count(const std::string& word) const {
        int n = 0;
        for (const auto& call : calls) {
            n += call == word ? 1 : 0;
        }
        return n;
    }

    std::vector<std::string> calls;
    std::function<void()> on_error;  // runs inside the error box, like a nested event loop
};

// Ticks until the controller is idle again (the worker's last event was applied), at most `limit`.
inline bool tick_until_idle(WorkController& work,
                            std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (work.busy() && std::chrono::steady_clock::now() < deadline) {
        work.tick();
        if (work.busy()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return !work.busy();
}

}  // namespace mcd::gui::testing
