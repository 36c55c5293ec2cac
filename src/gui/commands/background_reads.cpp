#include "gui/commands/background_reads.h"

#include "core/support/logging.h"

namespace mcd::gui {

BackgroundReads::BackgroundReads(Reporter reporter)
    : reporter_(std::move(reporter)), receiver_(std::make_unique<QObject>()) {}

BackgroundReads::~BackgroundReads() {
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

void BackgroundReads::start(std::shared_ptr<std::atomic<bool>> finished,
                            std::function<void(std::stop_token)> body) {
    const std::lock_guard lock(mutex_);
    // Threads that ended are joined here, so the list stays short.
    threads_.remove_if([](const Task& entry) { return entry.finished->load(); });
    threads_.push_back(Task{std::move(finished), std::jthread(std::move(body))});
}

std::string BackgroundReads::failure_message(const std::exception_ptr& error) {
    constexpr const char* logged = "Hintergrund-Lesevorgang fehlgeschlagen";
    std::string reason = "Unbekannter Fehler";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        support::log_exception(support::LogLevel::error, logged, caught, support::current_call_stack());
        reason = caught.what();
    } catch (...) {
        support::log(support::LogLevel::error, std::string(logged) + ": " + reason);
    }
    return "Gespeicherte Daten konnten nicht gelesen werden: " + reason;
}

void BackgroundReads::report(const std::string& message, const std::function<void()>& failed) const {
    if (reporter_) {
        reporter_(message);
    }
    if (failed) {
        failed();
    }
}

}  // namespace mcd::gui
