#include "core/support/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace mcd::support {
namespace {

TEST(ParallelFor, CallsEveryIndexOnceAndRaisesTheFirstError) {
    for (const std::size_t threads : {std::size_t{1}, std::size_t{3}, std::size_t{16}}) {
        SCOPED_TRACE(threads);
        std::vector<std::atomic<int>> calls(1000);
        parallel_for(calls.size(), threads, [&](std::size_t i) { ++calls[i]; });
        for (const auto& count : calls) {
            EXPECT_EQ(count.load(), 1);
        }
        parallel_for(0, threads, [](std::size_t) { FAIL() << "called without indices"; });

        std::atomic<int> done{0};
        EXPECT_THROW(parallel_for(200, threads,
                                  [&](std::size_t i) {
                                      if (i == 17) {
                                          throw std::runtime_error("kaputt");
                                      }
                                      ++done;
                                  }),
                     std::runtime_error);
        EXPECT_LT(done.load(), 200);
    }
}

}  // namespace
}  // namespace mcd::support
