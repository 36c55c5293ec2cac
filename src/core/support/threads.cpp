#include "core/support/threads.h"

#include <exception>

#include "core/support/logging.h"

#ifdef __linux__
#include <pthread.h>
#endif

namespace mcd::support {

std::jthread start_thread(std::string name, std::function<void(std::stop_token)> work) {
    return std::jthread([name = std::move(name), work = std::move(work)](std::stop_token token) {
#ifdef __linux__
        ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
#endif
        try {
            work(std::move(token));
        } catch (const std::exception& error) {
            log_exception(LogLevel::critical, "Unbehandelte Exception in Thread " + name, error);
        } catch (...) {
            log(LogLevel::critical, "Unbehandelte Exception in Thread " + name + "\nunbekannter Fehler");
        }
    });
}

}  // namespace mcd::support
