#pragma once

#include <QObject>

#include <atomic>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace mcd::gui {

// Reads of local files that must not hold up the window (saved run headers, one run's records, the
// remembered folders) and that may happen while the worker runs a scan. Each read runs on a thread of its
// own; its result is handed to the window's thread, where `done` runs unless this object has gone. A read
// that throws is logged, and its German message goes to the reporter (and to the read's own `failed`, if
// given) on the window's thread instead of `done`. The destructor asks running reads to stop and waits
// for them.
class BackgroundReads {
  public:
    using Reporter = std::function<void(const std::string& message)>;

    explicit BackgroundReads(Reporter reporter);
    ~BackgroundReads();
    BackgroundReads(const BackgroundReads&) = delete;
    BackgroundReads& operator=(const BackgroundReads&) = delete;

    // `read` takes a std::stop_token and returns a value; `done` takes that value on the window's thread.
    template <typename Read, typename Done>
    void run(Read read, Done done, std::function<void()> failed = {}) {
        using Result = std::invoke_result_t<Read&, std::stop_token>;
        QObject* receiver = receiver_.get();  // outlives every thread (see the destructor)
        auto finished = std::make_shared<std::atomic<bool>>(false);
        start(finished, [this, receiver, finished, read = std::move(read), done = std::move(done),
                         failed = std::move(failed)](std::stop_token stop) mutable {
            std::shared_ptr<Result> result;
            std::string message;
            try {
                result = std::make_shared<Result>(read(stop));
            } catch (...) {
                message = failure_message(std::current_exception());
            }
            if (!stop.stop_requested()) {
                if (result) {
                    QMetaObject::invokeMethod(
                        receiver, [done = std::move(done), result]() mutable { done(std::move(*result)); },
                        Qt::QueuedConnection);
                } else {
                    QMetaObject::invokeMethod(
                        receiver,
                        [this, message = std::move(message), failed = std::move(failed)] {
                            report(message, failed);
                        },
                        Qt::QueuedConnection);
                }
            }
            finished->store(true);
        });
    }

  private:
    struct Task {
        std::shared_ptr<std::atomic<bool>> finished;
        std::jthread thread;
    };

    void start(std::shared_ptr<std::atomic<bool>> finished, std::function<void(std::stop_token)> body);
    // Logs the failure (on the read's thread) and returns the German message for the user.
    static std::string failure_message(const std::exception_ptr& error);
    void report(const std::string& message, const std::function<void()>& failed) const;

    Reporter reporter_;
    std::unique_ptr<QObject> receiver_;
    std::mutex mutex_;
    std::list<Task> threads_;
};

}  // namespace mcd::gui
