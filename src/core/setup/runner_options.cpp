/*
 * Turns the user's settings into the options of a folder run and a website run, each with a newly
 * made run store.
 */
#include "core/setup/runner_options.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "core/website_workflow/cache_manager.h"

namespace mcd::core {

namespace {

constexpr std::uint64_t BYTES_PER_GIB = 1073741824ULL;

}  // namespace

FolderRunnerOptions folder_runner_options(const AppSettings& settings, support::Clock* clock) {
    FolderRunnerOptions options;
    options.clock = clock;
    options.store =
        std::make_shared<FolderRunStore>(std::filesystem::path(), settings.max_reports_per_subject, clock);
    return options;
}

WebsiteScanRunnerOptions website_runner_options(const AppSettings& settings) {
    WebsiteScanRunnerOptions options;
    options.cache_dir = website_cache_directory(settings.website_cache_directory);
    // The lower bound comes before the cast, as a negative number would turn into a huge unsigned
    // one. The cast comes before the multiplication: 8 GiB is 8589934592 bytes, too much for 32
    // bits.
    options.cache_max_bytes =
        static_cast<std::uint64_t>(std::max(settings.website_cache_max_gib, 1)) * BYTES_PER_GIB;
    options.cache_max_age_days = settings.website_cache_max_age_days;
    options.store =
        std::make_shared<WebsiteScanStore>(std::filesystem::path(), settings.max_reports_per_subject);
    return options;
}

}  // namespace mcd::core
