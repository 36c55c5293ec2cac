#include "gui/state/event_queue.h"

#include <utility>

namespace mcd::gui {

void EventQueue::push(Event event) {
    const std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

std::vector<Event> EventQueue::take_all() {
    std::vector<Event> taken;
    const std::lock_guard lock(mutex_);
    taken.swap(events_);
    return taken;
}

std::size_t EventQueue::size() const {
    const std::lock_guard lock(mutex_);
    return events_.size();
}

}  // namespace mcd::gui
