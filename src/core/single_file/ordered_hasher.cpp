#include "core/single_file/ordered_hasher.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>

#include "core/setup/config.h"
#include "core/single_file/hashing.h"

namespace mcd::core {

namespace fs = std::filesystem;

std::size_t hashing_workers() {
    if (const auto given = dev_override("MCD_DEV_HASH_WORKERS")) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(given->c_str(), &end, 10);
        if (end != given->c_str() && *end == '\0' && n >= 1 && n <= 64) {
            return n;
        }
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores == 0 ? 1 : cores, 1, 8);
}

OrderedHasher::OrderedHasher(std::vector<fs::path> paths, std::size_t workers, std::stop_token cancel)
    : paths_(std::move(paths)), cancel_(std::move(cancel)), outcomes_(paths_.size()) {
    forward_.emplace(cancel_, std::function<void()>([this] { stop_.request_stop(); }));
    const std::size_t count =
        std::min(std::max<std::size_t>(workers, 1), std::max<std::size_t>(paths_.size(), 1));
    threads_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        threads_.emplace_back([this](std::stop_token) { work(stop_.get_token()); });
    }
}

OrderedHasher::~OrderedHasher() {
    stop_.request_stop();
    for (std::jthread& thread : threads_) {
        thread.join();
    }
    forward_.reset();
}

void OrderedHasher::work(std::stop_token stop) {
    for (;;) {
        std::size_t position = 0;
        {
            const std::lock_guard lock(mutex_);
            if (stop.stop_requested() || claimed_ >= paths_.size()) {
                return;
            }
            position = claimed_++;
        }
        Outcome outcome;
        try {
            outcome.info = inspect_local_file(paths_[position], stop);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex_);
            outcomes_[position] = std::move(outcome);
        }
        ready_.notify_all();
    }
}

std::optional<OrderedHasher::Outcome> OrderedHasher::next() {
    std::unique_lock lock(mutex_);
    if (handed_ >= paths_.size()) {
        return std::nullopt;
    }
    while (!outcomes_[handed_]) {
        if (cancel_.stop_requested()) {
            return std::nullopt;
        }
        ready_.wait_for(lock, std::chrono::milliseconds(50));
    }
    Outcome outcome = std::move(*outcomes_[handed_]);
    outcomes_[handed_].reset();
    ++handed_;
    return outcome;
}

}  // namespace mcd::core
