#include "core/support/threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <vector>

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

void parallel_for(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& each) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr first_error;
    std::mutex error_mutex;
    const auto work = [&] {
        for (std::size_t i = next++; i < count && !failed; i = next++) {
            try {
                each(i);
            } catch (...) {
                const std::lock_guard lock(error_mutex);
                if (!first_error) {
                    first_error = std::current_exception();
                }
                failed = true;
            }
        }
    };
    const std::size_t helpers = std::min(threads, count) > 1 ? std::min(threads, count) - 1 : 0;
    {
        std::vector<std::jthread> pool;
        pool.reserve(helpers);
        for (std::size_t i = 0; i < helpers; ++i) {
            pool.emplace_back(work);
        }
        work();
    }
    if (first_error) {
        std::rethrow_exception(first_error);
    }
}

}  // namespace mcd::support
