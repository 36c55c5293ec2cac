#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "gui/state/events.h"

namespace mcd::gui {

// The one first-in-first-out queue between the worker and the window's thread. push() from any thread;
// take_all() hands over everything queued so far in one step (the lock is held only for a swap).
class EventQueue {
  public:
    void push(Event event);
    // Every queued event, oldest first; the queue is empty afterwards.
    std::vector<Event> take_all();
    std::size_t size() const;

  private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

}  // namespace mcd::gui
