#pragma once

#include <stop_token>
#include <thread>

namespace mcd::app {

// While it lives, Ctrl+C and SIGTERM (on Windows Ctrl+C and Ctrl+Break) no longer end the process at
// once: they request the stop of `token()`, so that a run ends at its next step with its state saved.
// The signal handler only writes one byte to a pipe; a thread of its own turns that into the stop
// request and gives the signals back their usual effect, so a second Ctrl+C ends the process at once.
// One at a time per process.
class InterruptStop {
  public:
    InterruptStop();
    ~InterruptStop();
    InterruptStop(const InterruptStop&) = delete;
    InterruptStop& operator=(const InterruptStop&) = delete;

    std::stop_token token() const { return source_.get_token(); }

  private:
    std::stop_source source_;
#ifndef _WIN32
    int pipe_[2] = {-1, -1};
    std::thread watcher_;
#endif
};

}  // namespace mcd::app
