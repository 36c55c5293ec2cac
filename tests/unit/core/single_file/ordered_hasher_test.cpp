#include "core/single_file/ordered_hasher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/service/errors.h"
#include "core/single_file/hashing.h"
#include "support/test_support.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;

// Sizes from empty to several blocks, so that threads finish out of order; one path that is not there.
TEST(OrderedHasher, HandsOutEveryResultInListOrderWhateverTheNumberOfThreads) {
    const testing::TempDir dir;
    std::vector<fs::path> paths;
    for (int i = 0; i < 24; ++i) {
        paths.push_back(dir / std::string("f").append(std::to_string(i)).append(".exe"));
        const std::size_t size = i % 5 == 0 ? std::size_t{3} << 20 : static_cast<std::size_t>(i * 997);
        testing::write_file(paths.back(), std::string(size, static_cast<char>('a' + i % 26)));
    }
    paths.insert(paths.begin() + 7, dir / "fehlt.exe");
    for (const std::size_t workers : {1u, 3u, 8u, 40u}) {
        SCOPED_TRACE(workers);
        OrderedHasher hasher(paths, workers, {});
        for (std::size_t i = 0; i < paths.size(); ++i) {
            auto outcome = hasher.next();
            ASSERT_TRUE(outcome.has_value()) << i;
            if (i == 7) {
                ASSERT_TRUE(outcome->error);
                EXPECT_THROW(std::rethrow_exception(outcome->error), fs::filesystem_error);
                continue;
            }
            ASSERT_FALSE(outcome->error) << i;
            EXPECT_EQ(outcome->info.path, absolute_file_path(paths[i]));
            EXPECT_EQ(outcome->info.sha256, sha256_file(paths[i]));
            EXPECT_EQ(outcome->info.size, fs::file_size(paths[i]));
        }
        EXPECT_FALSE(hasher.next().has_value());
    }
    EXPECT_FALSE(OrderedHasher({}, 4, {}).next().has_value());
}

// A stop request ends a wait for the next result and the threads' work, so that a run stops at once.
TEST(OrderedHasher, AStopRequestEndsTheWaitAndTheWork) {
    const testing::TempDir dir;
    std::vector<fs::path> paths;
    for (int i = 0; i < 6; ++i) {
        paths.push_back(dir / ("gross-" + std::to_string(i) + ".exe"));
        testing::write_file(paths.back(), std::string(std::size_t{24} << 20, static_cast<char>('0' + i)));
    }
    std::stop_source stop;
    stop.request_stop();
    OrderedHasher stopped(paths, 2, stop.get_token());
    EXPECT_FALSE(stopped.next().has_value());

    std::stop_source later;
    {
        OrderedHasher hasher(paths, 2, later.get_token());
        ASSERT_TRUE(hasher.next().has_value());
        later.request_stop();
        // What was hashed before the stop may still come, and a file cut off by it as a cancellation;
        // after that the wait ends.
        while (auto outcome = hasher.next()) {
            if (outcome->error) {
                EXPECT_THROW(std::rethrow_exception(outcome->error), VirusTotalError);
            }
        }
    }  // the threads are joined here
}

}  // namespace
}  // namespace mcd::core
