#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>

namespace mcd::gui {

// Reads of local files that must not hold up the window (saved run headers, one run's records, the
// remembered folders) and that may happen while the worker runs a scan. Each read runs on a thread of its
// own; its result is handed to the window's thread, where `done` runs unless this object has gone. The
// destructor asks running reads to stop and waits for them.
class BackgroundReads {
  public:
    BackgroundReads() : receiver_(std::make_unique<QObject>()) {}
    ~BackgroundReads() {
        std::list<Task> threads;
        {
            const std::lock_guard lock(mutex_);
            threads.swap(threads_);
        }
        for (auto& entry : threads) {
            entry.thread.request_stop();
        }
        threads.clear();  // joins
    }
    BackgroundReads(const BackgroundReads&) = delete;
    BackgroundReads& operator=(const BackgroundReads&) = delete;

    // `read` takes a std::stop_token and returns a value; `done` takes that value on the window's thread.
    template <typename Read, typename Done>
    void run(Read read, Done done) {
        using Result = std::invoke_result_t<Read&, std::stop_token>;
        QObject* receiver = receiver_.get();  // outlives every thread (see the destructor)
        auto finished = std::make_shared<std::atomic<bool>>(false);
        const std::lock_guard lock(mutex_);
        // Threads that ended are joined here, so the list stays short.
        threads_.remove_if([](const Task& entry) { return entry.finished->load(); });
        threads_.push_back(Task{
            finished, std::jthread([receiver, finished, read = std::move(read),
                                    done = std::move(done)](std::stop_token stop) mutable {
                auto result = std::make_shared<Result>(read(stop));
                if (!stop.stop_requested()) {
                    QMetaObject::invokeMethod(
                        receiver, [done = std::move(done), result]() mutable { done(std::move(*result)); },
                        Qt::QueuedConnection);
                }
                finished->store(true);
            })});
    }

  private:
    struct Task {
        std::shared_ptr<std::atomic<bool>> finished;
        std::jthread thread;
    };

    std::unique_ptr<QObject> receiver_;
    std::mutex mutex_;
    std::list<Task> threads_;
};

}  // namespace mcd::gui
