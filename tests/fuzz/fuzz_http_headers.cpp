// The header values of web servers that the program reads: Content-Length, Content-Type, ETag,
// Last-Modified and Location of a download (with the cache metadata of an earlier one) and of a page.
// Input: a selector byte, a status byte, header lines ("Name: value", LF) up to a NUL byte, the stored
// metadata up to a NUL byte, then the body.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "core/service/errors.h"
#include "core/support/clock.h"
#include "core/support/json_file.h"
#include "core/support/text.h"
#include "core/website_workflow/cache_manager.h"
#include "core/website_workflow/download.h"
#include "core/website_workflow/link_discovery.h"
#include "core/website_workflow/url_rules.h"
#include "target_support.h"
#include "unit/core/website_workflow/fake_http.h"

using namespace mcd::core;
namespace fs = std::filesystem;

namespace {

using mcd::fuzz::check;

constexpr const char* SITE_START = "https://fuzz.example/dl/";
constexpr const char* FILE_URL = "https://fuzz.example/dl/setup.exe";
constexpr std::array<int, 10> STATUSES = {200, 200, 206, 301, 302, 304, 307, 404, 500, 204};

mcd::testing::FakeRoute route_from(mcd::fuzz::InputReader& input) {
    mcd::testing::FakeRoute route;
    route.status = STATUSES[input.byte() % STATUSES.size()];
    std::string_view lines = input.piece();
    while (!lines.empty()) {
        const std::size_t end = std::min(lines.find('\n'), lines.size());
        const std::string_view line = lines.substr(0, end);
        lines.remove_prefix(std::min(end + 1, lines.size()));
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        std::string name(line.substr(0, colon));
        std::string value(line.substr(colon + 1));
        if (mcd::support::to_lower_ascii(name) == "location") {
            route.location = value;
        }
        route.headers.emplace_back(std::move(name), std::move(value));
    }
    return route;
}

bool has_line_break(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// No request leaves the site of the link, and no header the program sends carries a line break.
void check_requests(const mcd::testing::FakeHttpClient& http) {
    for (const auto& request : http.requests()) {
        check(same_site(request.url, SITE_START));
        for (const auto& [name, value] : request.headers) {
            check(!has_line_break(name) && !has_line_break(value));
        }
    }
}

void download(mcd::fuzz::InputReader& input) {
    static mcd::support::VirtualClock clock;
    const fs::path dir = mcd::fuzz::scratch_dir() / "downloads";
    std::error_code error;
    fs::remove_all(dir, error);
    fs::create_directories(dir);
    mcd::testing::FakeRoute route = route_from(input);
    const fs::path entry = _cache_path(dir, FILE_URL);
    const std::string old_content = "MZ old";
    mcd::fuzz::write_bytes(entry, old_content);
    mcd::fuzz::write_bytes(cache_metadata_path(entry), input.piece());
    route.body = std::string(input.rest());

    auto http = std::make_shared<mcd::testing::FakeHttpClient>();
    http->route(FILE_URL, route);
    // Redirect targets on the site answer with the same body and headers, without a further hop.
    mcd::testing::FakeRoute target = route;
    target.status = 200;
    target.location.clear();
    if (!route.location.empty()) {
        if (const auto next = resolve_url(route.location, FILE_URL); next && *next != FILE_URL) {
            http->route(*next, target);
        }
    }
    WebsiteDownloadSettings settings;
    settings.cache_dir = dir;
    settings.cache_max_bytes = 1u << 20;
    settings.max_download_bytes = 1u << 16;
    settings.chunk_bytes = 4096;
    WebsiteDownloader downloader(http, settings, clock);
    downloader.set_cache_bytes(old_content.size());
    for (int round = 0; round < 2; ++round) {
        try {
            const bool fetched = downloader.download(FILE_URL, entry);
            const auto content = mcd::support::read_text_file(entry);
            check(content.has_value());
            if (!fetched) {
                check(*content == old_content);
            }
        } catch (const mcd::VirusTotalError&) {
            // The entry stays as it was and no partial file remains.
            check(!fs::exists(cache_partial_path(entry)));
        }
    }
    check(!fs::exists(cache_partial_path(entry)));
    check_requests(*http);
}

void page(mcd::fuzz::InputReader& input) {
    mcd::testing::FakeRoute route = route_from(input);
    (void)input.piece();
    route.body = std::string(input.rest());
    mcd::testing::FakeHttpClient http;
    http.route(SITE_START, route);
    LinkDiscoveryOptions options;
    options.max_pages = 3;
    options.max_page_bytes = 4096;
    try {
        (void)discover_exe_links(http, SITE_START, options);
    } catch (const mcd::VirusTotalError&) {
        // The start page could not be read.
    }
    check_requests(http);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mcd::fuzz::InputReader input(data, size);
    if (input.byte() % 2 == 0) {
        download(input);
    } else {
        page(input);
    }
    return 0;
}
