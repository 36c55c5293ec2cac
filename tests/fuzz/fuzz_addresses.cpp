// Addresses from any web page: parsing, the canonical form, the site rules, "below the start address"
// and reference resolution. Input: a selector byte, then one or two addresses separated by a NUL byte.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/website_workflow/url_rules.h"
#include "target_support.h"

using namespace mcd::core;

namespace {

using mcd::fuzz::check;

void one_address(std::string_view raw) {
    (void)parse_url(raw);
    const std::string canonical = _canonical_url(raw);
    const CanonicalUrl parts = canonical_url_parts(raw);
    check(parts.text == canonical);
    if (!canonical.empty()) {
        // The canonical form is a fixed point and keeps the site.
        check(_canonical_url(canonical) == canonical);
        check(url_site(canonical) == url_site(raw));
        check(same_site(raw, canonical));
        check(_is_exe_link(canonical) == is_exe_link(parts.parts));
    }
    (void)_is_exe_link(raw);
    (void)_is_html_page_candidate(raw);
    (void)_extract_filename(raw);
    (void)path_extension(raw);
    (void)url_host(raw);
    (void)_normalize_path(raw);
    (void)_normalize_query(raw);
    (void)_safe_error(raw);
}

void below_start(std::string_view url, std::string_view start) {
    const bool below = _is_below_start(url, start);
    const CanonicalUrl parts = canonical_url_parts(url);
    if (!parts.text.empty()) {
        // The crawl judges canonical parts; the canonical text must get the same answer. (The raw address
        // may differ: "/a;x/" is fetched as "/a".)
        check(SiteSubtree(start).contains(parts.parts) == _is_below_start(parts.text, start));
    }
    if (below) {
        check(same_site(url, start));
    }
}

void resolve(std::string_view reference, std::string_view base) {
    const auto resolved = resolve_url(reference, base);
    const UrlResolver resolver(base);
    check(resolver.resolve(reference) == resolved);
    // Pages always have a web address; bases without a host (where a path "//x" would turn into a host
    // when written out) never occur.
    if (!resolved || url_site(base).empty()) {
        return;
    }
    check(parse_url(*resolved).has_value());
    // Resolving the result again keeps its site (the path may still lose dot segments: an empty reference
    // takes the base's path as it is).
    const auto again = resolve_url(*resolved, base);
    check(again.has_value() && url_site(*again) == url_site(*resolved));
    // A plain relative path never leaves the site of the base.
    const bool plain_path =
        !reference.starts_with("//") && std::all_of(reference.begin(), reference.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_' || c == '-' ||
                   c == '/';
        });
    if (plain_path) {
        check(url_site(*resolved) == url_site(base));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mcd::fuzz::InputReader input(data, size);
    const std::uint8_t selector = input.byte();
    switch (selector % 3) {
        case 0:
            one_address(input.rest());
            break;
        case 1: {
            const std::string_view url = input.piece();
            below_start(url, input.rest());
            break;
        }
        default: {
            const std::string_view reference = input.piece();
            resolve(reference, input.rest());
            break;
        }
    }
    return 0;
}
