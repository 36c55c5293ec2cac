#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "core/service/models.h"

namespace mcd::core {

// How many files are hashed at once: one per core, at most 8 (the disk's rate caps it before that); in
// development builds MCD_DEV_HASH_WORKERS chooses another number.
std::size_t hashing_workers();

// Hashes a list of files (inspect_local_file) on several threads and hands the results out in the
// list's order. Each thread reads one file at a time from start to end, so no more files are open than
// there are threads and a file is one stream. A stop request ends the work at the next block.
class OrderedHasher {
  public:
    // What hashing one file gave: its facts, or the exception it raised.
    struct Outcome {
        LocalFileInfo info;
        std::exception_ptr error;
    };

    OrderedHasher(std::vector<std::filesystem::path> paths, std::size_t workers, std::stop_token cancel);
    // Stops the threads and waits for them.
    ~OrderedHasher();
    OrderedHasher(const OrderedHasher&) = delete;
    OrderedHasher& operator=(const OrderedHasher&) = delete;

    // The outcome of the next file in order, once it is there; nothing when all were handed out or when
    // `cancel` was requested while waiting (noticed within 50 ms).
    std::optional<Outcome> next();

  private:
    void work(std::stop_token stop);

    std::vector<std::filesystem::path> paths_;
    std::stop_token cancel_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::optional<Outcome>> outcomes_;  // by position; emptied when handed out
    std::size_t claimed_ = 0;                       // next position a thread takes
    std::size_t handed_ = 0;                        // next position next() hands out
    std::stop_source stop_;
    std::optional<std::stop_callback<std::function<void()>>> forward_;
    std::vector<std::jthread> threads_;
};

}  // namespace mcd::core
