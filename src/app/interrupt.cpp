#include "app/interrupt.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace mcd::app {

#ifdef _WIN32

namespace {

std::stop_source* interrupt_source = nullptr;

// Runs on a thread the system starts for the event, not inside a signal: it may request the stop.
BOOL WINAPI on_console_event(DWORD event) {
    if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && interrupt_source != nullptr) {
        interrupt_source->request_stop();
        return TRUE;
    }
    return FALSE;
}

}  // namespace

InterruptStop::InterruptStop() {
    interrupt_source = &source_;
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

InterruptStop::~InterruptStop() {
    SetConsoleCtrlHandler(on_console_event, FALSE);
    interrupt_source = nullptr;
}

#else

namespace {

// The pipe's writing end for the handler; -1 when no InterruptStop lives.
volatile std::sig_atomic_t interrupt_pipe = -1;
struct sigaction previous_int {};
struct sigaction previous_term {};

constexpr char SIGNALLED = 's';
constexpr char CLOSING = 'c';

// Only async-signal-safe calls: one write, errno kept.
extern "C" void on_interrupt(int) {
    const int saved = errno;
    const int fd = interrupt_pipe;
    if (fd >= 0) {
        const ssize_t written = ::write(fd, &SIGNALLED, 1);
        static_cast<void>(written);
    }
    errno = saved;
}

}  // namespace

InterruptStop::InterruptStop() {
    if (::pipe2(pipe_, O_CLOEXEC) != 0) {
        return;  // without a pipe the signals keep their usual effect
    }
    interrupt_pipe = pipe_[1];
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &previous_int);
    ::sigaction(SIGTERM, &action, &previous_term);
    // A signal before the watcher runs waits in the pipe.
    watcher_ = std::thread([this] {
        char byte = 0;
        for (;;) {
            const ssize_t got = ::read(pipe_[0], &byte, 1);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0 || byte == CLOSING) {
                return;
            }
            // A second Ctrl+C ends the program at once, as the user expects when the stop takes too long.
            ::sigaction(SIGINT, &previous_int, nullptr);
            ::sigaction(SIGTERM, &previous_term, nullptr);
            source_.request_stop();
        }
    });
}

InterruptStop::~InterruptStop() {
    if (pipe_[1] < 0) {
        return;
    }
    ::sigaction(SIGINT, &previous_int, nullptr);
    ::sigaction(SIGTERM, &previous_term, nullptr);
    interrupt_pipe = -1;
    const ssize_t written = ::write(pipe_[1], &CLOSING, 1);
    static_cast<void>(written);
    if (watcher_.joinable()) {
        watcher_.join();
    }
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

#endif

}  // namespace mcd::app
