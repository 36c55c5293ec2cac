#pragma once

#include <cstddef>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/service/progress.h"
#include "core/website_workflow/url_rules.h"

namespace mcd::support {
class HttpClient;
}

namespace mcd::core {

// The absolute addresses that one page refers to, in order, duplicates included: the `src`, `href` and
// `action` attributes of its start tags (character references decoded), then every ".exe" reference that
// the text holds, in scripts as well. Each is resolved against `page_url`; unresolvable ones are left out.
// Linear in the size of the page however it is nested; throws VirusTotalError when `cancel` is set while
// the page is read.
std::vector<std::string> _extract_urls_from_html(std::string_view html, std::string_view page_url,
                                                 std::stop_token cancel = {});

// The page body as UTF-8: "charset" of the Content-Type decides (UTF-8 when none is declared; ISO-8859-1
// and windows-1252 are converted; other charsets are read as UTF-8), invalid sequences are replaced.
std::string decode_page_text(std::string_view body, std::string_view content_type);

struct LinkDiscoveryOptions {
    int max_pages = MAX_WEBSITE_PAGE_DISCOVERY;
    ProgressCallback progress;            // stage "crawl"
    std::stop_token cancel;               // checked before each page and while a page is read
    std::filesystem::path html_log_path;  // empty: no page log
    std::size_t max_page_bytes = MAX_WEBSITE_PAGE_BYTES;
    double connect_timeout_seconds = WEBSITE_CONNECT_TIMEOUT;
    double read_timeout_seconds = WEBSITE_READ_TIMEOUT;
    // Receives "{page}: {reason}" for every page after the start page that could not be read (the page
    // log names it too); the crawl goes on without it. Null: such pages are only logged.
    std::vector<std::string>* page_errors = nullptr;
};

// Reads the HTML pages below `base_url` breadth-first and returns the sorted canonical addresses of the
// executable links found there. Throws std::invalid_argument for a start address without canonical form
// and VirusTotalError on cancellation or when the start page cannot be fetched at all.
std::vector<std::string> discover_exe_links(support::HttpClient& http, const std::string& base_url,
                                            const LinkDiscoveryOptions& options = {});

}  // namespace mcd::core
