#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mcd::core {

// Pages fetched at most per link discovery.
inline constexpr int MAX_WEBSITE_PAGE_DISCOVERY = 220;
// Time-outs of a page request, in seconds.
inline constexpr double WEBSITE_CONNECT_TIMEOUT = 20.0;
inline constexpr double WEBSITE_READ_TIMEOUT = 120.0;
// Largest HTML page that is read; a larger page is skipped with a message.
inline constexpr std::size_t MAX_WEBSITE_PAGE_BYTES = 10u * 1024u * 1024u;

// Start address of a website scan when the user gives none: the maker's own web site.
std::string default_website_url();

// An address split into its parts. `scheme` and `host` are lower case (an IPv6 host keeps its brackets);
// `path` excludes the parameters after ";" in its last segment, which are kept in `params`.
struct UrlParts {
    std::string scheme;
    bool has_authority = false;
    std::string host;
    std::string port;  // digits as written, empty when none
    std::string path;
    std::string params;
    std::string query;
    std::string fragment;
    bool has_query = false;
};

// Parses an absolute or relative address after making it acceptable to RFC 3986 the way browsers do
// (tabs and line breaks removed, non-ASCII bytes, blanks and other characters outside the grammar
// percent-encoded). Nothing when it still does not parse.
std::optional<UrlParts> parse_url(std::string_view raw_url);

// The form in which addresses are compared, queued, stored and fetched: scheme and host in lower case, a
// port only when it is not the scheme's default, the path without trailing slashes and parameters, the
// query without empty and "utm_" items, no fragment. Empty when the address is not an http(s) address
// with a host.
std::string _canonical_url(std::string_view raw_url);
std::string _normalize_path(std::string_view path);
std::string _normalize_query(std::string_view query);

// The extension of a path (".exe"), or empty when its last segment has none.
std::string path_extension(std::string_view path);

// The site of an address: its lower-case host, followed by ":port" when the port is not the scheme's
// default. Empty when the address is not an http(s) address with a host. "http://h/" and "https://h/" are
// one site (the web server's two default ports); "https://h:6379/" is another one.
std::string url_site(std::string_view raw_url);
// Whether both addresses lie on one site (and have one).
bool same_site(std::string_view url, std::string_view other_url);

// The path as a server may resolve it: percent-encoded unreserved characters decoded, encoded slashes and
// backslashes read as separators, empty and dot segments removed; always begins with "/". The subtree rule
// compares these.
std::string effective_path(std::string_view path);

// Whether `url` lies in the folder subtree of `start_url` on the same site (host and port as above).
// Encoded dots count as dots: "/site/%2e%2e/x" is not below "/site".
bool _is_below_start(std::string_view url, std::string_view start_url);
// Whether an http(s) address looks like an executable download.
bool _is_exe_link(std::string_view raw_url);
// Whether an address may be an HTML page worth fetching.
bool _is_html_page_candidate(std::string_view raw_url);
// The last segment of the address's path as written, or "download".
std::string _extract_filename(std::string_view raw_url);

// The name a download is shown under: the last path segment of its address, percent-decoded as UTF-8
// ("Setup%20Kassenbuch.exe" gives "Setup Kassenbuch.exe"). Where decoding would give no valid UTF-8, a
// control character or a path separator, the segment stays as it is.
std::string download_display_name(std::string_view raw_url);
// The lower-case host of an address, empty when it has none.
std::string url_host(std::string_view raw_url);

// RFC 3986 reference resolution; nothing when the base or the reference cannot be parsed.
std::optional<std::string> resolve_url(std::string_view reference, std::string_view base_url);

// The same resolution against one base, parsed once for all the references of a page.
class UrlResolver {
  public:
    explicit UrlResolver(std::string_view base_url);
    ~UrlResolver();
    UrlResolver(const UrlResolver&) = delete;
    UrlResolver& operator=(const UrlResolver&) = delete;
    std::optional<std::string> resolve(std::string_view reference) const;

  private:
    struct Base;
    std::unique_ptr<Base> base_;
};

// A canonical address with its parts, and the rules above applied to parts already parsed (a crawl
// judges every link of a page against one start).
struct CanonicalUrl {
    std::string text;  // empty when the address has no canonical form
    UrlParts parts;
};
CanonicalUrl canonical_url_parts(std::string_view raw_url);
class SiteSubtree {
  public:
    explicit SiteSubtree(std::string_view start_url);
    bool contains(const UrlParts& url) const;

  private:
    std::string site_;
    std::string folder_;
};
bool is_exe_link(const UrlParts& url);
bool is_html_page_candidate(const UrlParts& url);

// The text with every carriage return and line feed replaced by a blank.
std::string _safe_error(std::string_view text);
std::string _safe_error(const std::exception& error);

}  // namespace mcd::core
