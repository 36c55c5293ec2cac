// Web pages: the link-tag document, link extraction (tags and raw ".exe" text), the charset decoding, and
// a whole link discovery over pages served from the input with a small page cap.
// Input: a selector byte, then the page (selector 0 and 1) or pages separated by NUL bytes (selector 2).

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/service/errors.h"
#include "core/website_workflow/link_discovery.h"
#include "core/website_workflow/markup_scan.h"
#include "core/website_workflow/url_rules.h"
#include "target_support.h"
#include "unit/core/website_workflow/fake_http.h"

using namespace mcd::core;

namespace {

using mcd::fuzz::check;

constexpr const char* START = "https://fuzz.example/dl/";
constexpr int PAGE_CAP = 4;

void one_page(std::string_view html) {
    std::string flat;
    check(link_tag_document(html, flat));
    for (const std::string& url : _extract_urls_from_html(html, START)) {
        check(!url.empty());
    }
}

void decode(std::string_view content_type, std::string_view body) {
    const std::string text = decode_page_text(body, content_type);
    (void)_extract_urls_from_html(text, START);
}

// Page i is served at START + "p{i}.html"; the first is the start page. Every link the pages name is
// answered: page addresses by their index, everything else with a small executable.
void discovery(mcd::fuzz::InputReader& input) {
    std::vector<std::string> pages;
    while (!input.empty() && pages.size() < 8) {
        pages.emplace_back(input.piece());
    }
    if (pages.empty()) {
        pages.emplace_back();
    }
    mcd::testing::FakeHttpClient http;
    http.route(START, mcd::testing::FakeRoute::html(pages[0]));
    for (std::size_t i = 1; i < pages.size(); ++i) {
        http.route(std::string(START) + "p" + std::to_string(i) + ".html",
                   mcd::testing::FakeRoute::html(pages[i]));
    }
    LinkDiscoveryOptions options;
    options.max_pages = PAGE_CAP;
    options.max_page_bytes = 64 * 1024;
    try {
        const auto links = discover_exe_links(http, START, options);
        for (const std::string& link : links) {
            check(!_canonical_url(link).empty());
        }
    } catch (const mcd::VirusTotalError&) {
        // A start page that cannot be fetched ends the discovery with its message.
    }
    check(http.requests().size() <= static_cast<std::size_t>(PAGE_CAP));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mcd::fuzz::InputReader input(data, size);
    switch (input.byte() % 3) {
        case 0:
            one_page(input.rest());
            break;
        case 1: {
            const std::string_view content_type = input.piece();
            decode(content_type, input.rest());
            break;
        }
        default:
            discovery(input);
            break;
    }
    return 0;
}
