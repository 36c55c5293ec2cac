#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace mcd::core {

// Largest accepted website download (the messages call it "650 MB").
inline constexpr std::uint64_t MAX_WEBSITE_DOWNLOAD_BYTES = 681574400;
// Cache limit when a runner is given none.
inline constexpr std::uint64_t MAX_WEBSITE_CACHE_BYTES = 4294967296;
// Days without use after which a cache entry expires, when none is given.
inline constexpr int DEFAULT_WEBSITE_CACHE_MAX_AGE_DAYS = 90;

struct WebsiteCacheStats {
    std::uint64_t files = 0;               // managed entries
    std::uint64_t bytes = 0;               // sizes of their executables
    std::optional<double> oldest_used_at;  // seconds since the epoch; nothing for an empty cache
};

struct WebsiteCacheClearResult {
    std::uint64_t files_removed = 0;  // executables, metadata and partial files
    std::uint64_t bytes_before = 0;
};

// The cache folder: the configured text (blanks stripped, environment references and a leading "~"
// expanded) or `website-cache` in the data folder; absolute, links resolved.
std::filesystem::path website_cache_directory(std::string_view configured_path = "");

WebsiteCacheStats website_cache_stats(const std::filesystem::path& cache_dir);

// Removes every managed entry and stray partial download; foreign files stay.
WebsiteCacheClearResult clear_website_cache(const std::filesystem::path& cache_dir);

// Removes entries unused for longer than `max_age_days`, then the least recently used ones until the
// cache plus `reserve_bytes` fits into `max_bytes`. Entries in `exclude` are never touched. `now_seconds`
// (seconds since the epoch) is the moment ages are measured from; absent: the current time.
WebsiteCacheStats prune_website_cache(const std::filesystem::path& cache_dir, int max_age_days,
                                      std::uint64_t max_bytes, std::uint64_t reserve_bytes = 0,
                                      const std::vector<std::filesystem::path>& exclude = {},
                                      std::optional<double> now_seconds = std::nullopt);

// Whether a file name is a cache entry ("{16 hex digits}-{name}.exe") or a partial download of one.
bool is_managed_cache_name(std::string_view file_name);
bool is_partial_cache_name(std::string_view file_name);

// The metadata file beside a cache entry.
std::filesystem::path cache_metadata_path(const std::filesystem::path& executable);
std::filesystem::path cache_partial_path(const std::filesystem::path& executable);

// Seconds since the epoch of the entry's last use; 0 for never.
double _last_used_at(const std::filesystem::path& executable);

// Removes the entry's executable, metadata and partial file; returns how many files went.
int _remove_cache_entry(const std::filesystem::path& executable);

}  // namespace mcd::core
