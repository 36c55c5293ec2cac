#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/support/clock.h"
#include "core/website_workflow/cache_manager.h"

namespace mcd::support {
class HttpClient;
}

namespace mcd::core {

// Unit in which a download is read, checked and written.
inline constexpr std::size_t WEBSITE_DOWNLOAD_CHUNK_BYTES = 4u * 1024u * 1024u;
// Time-outs of a download request, in seconds.
inline constexpr double WEBSITE_DOWNLOAD_CONNECT_TIMEOUT = 30.0;
inline constexpr double WEBSITE_DOWNLOAD_READ_TIMEOUT = 300.0;

// First 16 hexadecimal digits of the SHA-256 of the address (UTF-8).
std::string _cache_key(std::string_view url);
// The cache entry of an address: "{key}-{safe file name}", ending in ".exe".
std::filesystem::path _cache_path(const std::filesystem::path& cache_dir, std::string_view url);

struct WebsiteDownloadSettings {
    std::filesystem::path cache_dir;
    std::uint64_t cache_max_bytes = MAX_WEBSITE_CACHE_BYTES;
    int cache_max_age_days = DEFAULT_WEBSITE_CACHE_MAX_AGE_DAYS;
    std::uint64_t max_download_bytes = MAX_WEBSITE_DOWNLOAD_BYTES;
    std::size_t chunk_bytes = WEBSITE_DOWNLOAD_CHUNK_BYTES;
    double connect_timeout_seconds = WEBSITE_DOWNLOAD_CONNECT_TIMEOUT;
    double read_timeout_seconds = WEBSITE_DOWNLOAD_READ_TIMEOUT;
};

// Keeps the cache entries of executable addresses up to date: conditional requests, streamed and capped
// bodies, redirects only within the host of the link, and the cache limit kept while downloading.
class WebsiteDownloader {
  public:
    WebsiteDownloader(std::shared_ptr<support::HttpClient> http, WebsiteDownloadSettings settings,
                      support::Clock& clock);

    // True when the entry was (re)downloaded, false when the server answered "not modified". Every
    // failure is a VirusTotalError (file-system errors when replacing the entry pass through); the entry
    // then stays as it was and no partial file remains.
    bool download(const std::string& url, const std::filesystem::path& destination,
                  std::stop_token cancel = {});

    // While a scan runs, every entry it has downloaded or found unchanged stays in the cache: its upload
    // reads the file later. The pruning for space then removes only entries of earlier scans; when the
    // scan's own files leave no room, the download fails and a notice says so once per scan. The scan
    // ends with the returned guard.
    class ScanFiles {
      public:
        explicit ScanFiles(WebsiteDownloader& downloader) : downloader_(&downloader) {}
        ~ScanFiles() { downloader_->end_scan(); }
        ScanFiles(const ScanFiles&) = delete;
        ScanFiles& operator=(const ScanFiles&) = delete;

      private:
        WebsiteDownloader* downloader_;
    };
    [[nodiscard]] std::unique_ptr<ScanFiles> begin_scan();
    // The notice of the running scan, once, when there is one not yet taken.
    std::optional<std::string> take_notice();

    // Where the last download() ended after its redirects (its own address without any); empty before.
    const std::string& last_final_url() const { return last_final_url_; }

    // Running total of the cached executables' bytes.
    std::uint64_t cache_bytes() const { return cache_bytes_; }
    void set_cache_bytes(std::uint64_t bytes) { cache_bytes_ = bytes; }
    const WebsiteDownloadSettings& settings() const { return settings_; }

  private:
    struct Transfer;

    void end_scan();
    // Makes room for `needed` bytes of `destination` (whose old file has `previous` bytes) when the limit
    // would be passed; true when it fits.
    bool make_room(long long needed, long long previous, const std::filesystem::path& destination);
    void keep_for_scan(const std::filesystem::path& destination);

    std::shared_ptr<support::HttpClient> http_;
    WebsiteDownloadSettings settings_;
    support::Clock& clock_;
    std::uint64_t cache_bytes_ = 0;
    bool scanning_ = false;
    std::set<std::filesystem::path> scan_files_;
    bool notice_given_ = false;
    std::optional<std::string> notice_;
    std::string last_final_url_;
};

}  // namespace mcd::core
