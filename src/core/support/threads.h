#pragma once

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

namespace mcd::support {

// Starts a thread whose uncaught exceptions are logged at CRITICAL as
// "Unbehandelte Exception in Thread {name}" instead of ending the process.
std::jthread start_thread(std::string name, std::function<void(std::stop_token)> work);

// Calls `each` for every index below `count` on up to `threads` threads (this one among them), each index
// once, in no particular order, and returns when all are done. The first exception a call raised is
// raised again here, after the other threads finished; indices not yet begun are then left out.
void parallel_for(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& each);

}  // namespace mcd::support
