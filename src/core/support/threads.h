#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <thread>

namespace mcd::support {

// Starts a thread whose uncaught exceptions are logged at CRITICAL as
// "Unbehandelte Exception in Thread {name}" instead of ending the process.
std::jthread start_thread(std::string name, std::function<void(std::stop_token)> work);

}  // namespace mcd::support
