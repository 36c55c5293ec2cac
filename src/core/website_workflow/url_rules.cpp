/*
 * Parses web addresses and decides how a website scan compares, limits and names them. Raw text
 * first passes through prepare, which makes it fit the URI grammar, then through uriparser inside
 * a ParsedUri, and comes out as UrlParts that own copies of their text. Site, canonical form, link
 * tests and subtree test work on those parts; the functions taking raw text parse it and hand the
 * parts on. The canonical form keeps percent escapes as written, while the subtree test compares
 * the decoded paths that effective_path gives. Failures are reported as empty strings, false or
 * nullopt, and the functions share no mutable state.
 */
#include "core/website_workflow/url_rules.h"

#include <uriparser/Uri.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/setup/config.h"
#include "core/support/text.h"

namespace mcd::core {

namespace {

using support::to_lower_ascii;

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

// Upper-case digits, the form RFC 3986 prefers, so that an escape made here equals one that
// effective_path rewrites. The byte 0x20 becomes "%20".
void append_escape(std::string& out, unsigned char byte) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out += '%';
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

// Where the authority of an address begins and ends, when it has one ("scheme://" or "//" at the start).
std::pair<std::size_t, std::size_t> authority_range(std::string_view text) {
    std::size_t start = std::string_view::npos;
    if (text.substr(0, 2) == "//") {
        start = 2;
    } else {
        std::size_t i = 0;
        const bool letter =
            !text.empty() && ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'));
        if (letter) {
            while (i < text.size() && is_scheme_char(text[i])) {
                ++i;
            }
            if (text.substr(i, 3) == "://") {
                start = i + 3;
            }
        }
    }
    if (start == std::string_view::npos) {
        return {0, 0};
    }
    const std::size_t end = text.find_first_of("/?#", start);
    return {start, end == std::string_view::npos ? text.size() : end};
}

// Browsers accept addresses that RFC 3986 does not; bring them into its grammar without changing what
// they point at.
std::string prepare(std::string_view raw) {
    // Tabs and line breaks go first, because the authority range is computed on the cleaned text
    // and its offsets must match the loop below. A scheme broken by a tab is still recognised this
    // way.
    std::string text;
    text.reserve(raw.size());
    for (char c : raw) {
        if (c != '\t' && c != '\n' && c != '\r') {
            text += c;
        }
    }
    const auto [auth_begin, auth_end] = authority_range(text);
    std::string out;
    out.reserve(text.size() + 16);
    bool seen_fragment = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool in_authority = i >= auth_begin && i < auth_end;
        // Bytes outside ASCII, blanks, control characters and DEL are escaped byte by byte, so a
        // UTF-8 letter of two bytes becomes two escapes.
        bool escape = byte >= 0x80 || byte <= 0x20 || byte == 0x7F;
        switch (text[i]) {
            case '"':
            case '<':
            case '>':
            case '\\':
            case '^':
            case '`':
            case '{':
            case '|':
            case '}':
                escape = true;
                break;
            case '[':
            case ']':
                escape = escape || !in_authority;
                break;
            case '%':
                // A percent sign that already starts a valid escape stays, so nothing is escaped
                // twice: "%41" is kept, while "100%" becomes "100%25".
                escape = i + 2 >= text.size() || !is_hex(text[i + 1]) || !is_hex(text[i + 2]);
                break;
            case '#':
                // Only the first "#" can start the fragment; the grammar allows no further one
                // inside it, so later ones become "%23".
                escape = seen_fragment;
                seen_fragment = true;
                break;
            default:
                break;
        }
        if (escape) {
            append_escape(out, byte);
        } else {
            out += text[i];
        }
    }
    return out;
}

// uriparser marks an absent component with null pointers. Absent and empty components both give an
// empty string here, so a caller that must tell them apart has to look at the pointer itself.
std::string range_text(const UriTextRangeA& range) {
    if (range.first == nullptr || range.afterLast == nullptr) {
        return {};
    }
    return std::string(range.first, range.afterLast);
}

// One parsed address; the text it points into lives as long as the object.
class ParsedUri {
  public:
    explicit ParsedUri(std::string text) : text_(std::move(text)) {
        const char* error = nullptr;
        // Parses the member and not the parameter, which has been moved from. The ranges in uri_
        // point into text_, so text_ must not change afterwards.
        ok_ = uriParseSingleUriExA(&uri_, text_.data(), text_.data() + text_.size(), &error) == URI_SUCCESS;
    }
    ~ParsedUri() {
        // Members are released only after a successful parse; a failed one leaves nothing for this
        // object to free.
        if (ok_) {
            uriFreeUriMembersA(&uri_);
        }
    }
    // A copy would hold ranges pointing into the other object's text and would free the same path
    // segments a second time.
    ParsedUri(const ParsedUri&) = delete;
    ParsedUri& operator=(const ParsedUri&) = delete;

    bool ok() const { return ok_; }
    UriUriA* get() { return &uri_; }

  private:
    std::string text_;
    UriUriA uri_{};
    bool ok_ = false;
};

std::string to_text(const UriUriA* uri) {
    int chars = 0;
    if (uriToStringCharsRequiredA(uri, &chars) != URI_SUCCESS) {
        return {};
    }
    // The required count leaves out the terminating zero, hence the extra character here and in
    // the size passed on. Failure gives an empty string, which UrlResolver::resolve turns into
    // nullopt.
    std::vector<char> buffer(static_cast<std::size_t>(chars) + 1, '\0');
    if (uriToStringA(buffer.data(), uri, chars + 1, nullptr) != URI_SUCCESS) {
        return {};
    }
    return std::string(buffer.data());
}

bool is_web_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https";
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string strip_trailing_slashes(std::string_view path) {
    while (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    return std::string(path);
}

// Host and, unless it is the scheme's default, port; empty when the address has no web site.
std::string site_of(const UrlParts& parts) {
    if (!is_web_scheme(parts.scheme) || !parts.has_authority || parts.host.empty()) {
        return {};
    }
    std::string site = parts.host;
    if (!parts.port.empty()) {
        // The length limit keeps the number small before it is converted; the range test then
        // rejects values such as 99999. Either case leaves the address without a site, and so
        // without a canonical form.
        if (parts.port.size() > 5) {
            return {};
        }
        const unsigned long port = std::strtoul(parts.port.c_str(), nullptr, 10);
        if (port > 65535) {
            return {};
        }
        const unsigned long default_port = parts.scheme == "https" ? 443 : 80;
        if (port != default_port) {
            site += ':';
            site += std::to_string(port);
        }
    }
    return site;
}

// An IPv6 host in the one text form of RFC 5952 (lower case, no leading zeros, the longest run of zero
// groups as "::"), so that "[::1]" and "[0:0:0:0:0:0:0:1]" name one site: reference resolution writes
// the long form.
std::string ip6_text(const UriIp6& address) {
    std::array<unsigned, 8> groups{};
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // Each group is two bytes in network order, so the bytes 0x20 and 0x01 give 0x2001.
        groups[i] = (static_cast<unsigned>(address.data[2 * i]) << 8) | address.data[2 * i + 1];
    }
    // The start index 8 means that no run was found, and the output loop never reaches it.
    std::size_t best_start = groups.size();
    std::size_t best_length = 1;  // a single zero group is not shortened
    for (std::size_t i = 0; i < groups.size();) {
        std::size_t end = i;
        while (end < groups.size() && groups[end] == 0) {
            ++end;
        }
        // The strict comparison lets the first of two equally long runs win, so 1:0:0:2:0:0:3:4 is
        // written "1::2:0:0:3:4".
        if (end - i > best_length) {
            best_start = i;
            best_length = end - i;
        }
        // Continues behind a run of zeros, or one group further when there was none; without the
        // extra step a non-zero group would hold the loop in place.
        i = end == i ? i + 1 : end;
    }
    std::string out;
    char buffer[8];
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i == best_start) {
            out += "::";
            // The loop's own increment skips the last group of the run. For 0:0:0:0:0:0:0:1 the
            // run has length 7, so i goes from 0 to 6 and then to 7, and the result is "::1".
            i += best_length - 1;
            continue;
        }
        // No separator is added at the start or after "::", which already ends in a colon.
        if (!out.empty() && out.back() != ':') {
            out += ':';
        }
        std::snprintf(buffer, sizeof buffer, "%x", groups[i]);
        out += buffer;
    }
    return out;
}

}  // namespace

std::string default_website_url() {
    return website_url();
}

std::optional<UrlParts> parse_url(std::string_view raw_url) {
    ParsedUri parsed(prepare(raw_url));
    if (!parsed.ok()) {
        return std::nullopt;
    }
    const UriUriA* uri = parsed.get();
    UrlParts parts;
    parts.scheme = to_lower_ascii(range_text(uri->scheme));
    parts.has_authority = uri->hostText.first != nullptr;
    if (parts.has_authority) {
        // The host text of an IP literal comes without its brackets. They are put back below so
        // that the colons of the address cannot be confused with the one before a port.
        parts.host = to_lower_ascii(range_text(uri->hostText));
        if (uri->hostData.ip6 != nullptr) {
            // Appended, not "[" + text: GCC 12 warns falsely (-Wrestrict) on the latter.
            parts.host = std::string("[").append(ip6_text(*uri->hostData.ip6)).append("]");
        } else if (uri->hostData.ipFuture.first != nullptr) {
            parts.host = std::string("[").append(parts.host).append("]");
        }
        parts.port = range_text(uri->portText);
    }
    std::string path;
    for (const UriPathSegmentA* segment = uri->pathHead; segment != nullptr; segment = segment->next) {
        if (segment != uri->pathHead || parts.has_authority || uri->absolutePath) {
            path += '/';
        }
        path += range_text(segment->text);
    }
    const std::size_t last_slash = path.rfind('/');
    // The search starts at the last slash, so parameters of earlier segments stay in the path:
    // "/a;x/b;c=1" gives the path "/a;x/b" and the params "c=1".
    const std::size_t semicolon = path.find(';', last_slash == std::string::npos ? 0 : last_slash);
    if (semicolon != std::string::npos) {
        parts.params = path.substr(semicolon + 1);
        path.erase(semicolon);
    }
    parts.path = std::move(path);
    // Tests the pointer and not the text, so a query that is present but empty still counts.
    parts.has_query = uri->query.first != nullptr;
    parts.query = range_text(uri->query);
    parts.fragment = range_text(uri->fragment);
    return parts;
}

std::string _normalize_path(std::string_view path) {
    return strip_trailing_slashes(path);
}

namespace {

// The path without trailing slashes and without the parameters of its last segment. Removing slashes can
// make a segment with parameters the last one ("/a;x/"): that loses them too, so that a canonical form
// read back (from a run file, a queue) gives itself again.
std::string canonical_path(std::string_view path) {
    std::string out = _normalize_path(path);
    for (;;) {
        const std::size_t last_slash = out.rfind('/');
        const std::size_t semicolon = out.find(';', last_slash == std::string::npos ? 0 : last_slash);
        if (semicolon == std::string::npos) {
            return out;
        }
        // Each pass cuts at least the semicolon, so the loop ends: "/a;x/;y" shrinks to "/a;x" and
        // then to "/a".
        out = _normalize_path(std::string_view(out).substr(0, semicolon));
    }
}

}  // namespace

std::string _normalize_query(std::string_view query) {
    std::string out;
    std::size_t start = 0;
    // The comparison includes the end so that the last item, even an empty one, is handled; start
    // then becomes size + 1 and ends the loop. "a=1&&utm_source=x&b=2" gives "a=1&b=2", with the
    // order kept.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos) {
            end = query.size();
        }
        const std::string_view item = query.substr(start, end - start);
        if (!item.empty() && !support::starts_with_ascii_ci(item, "utm_")) {
            if (!out.empty()) {
                out += '&';
            }
            out += item;
        }
        start = end + 1;
    }
    return out;
}

CanonicalUrl canonical_url_parts(std::string_view raw_url) {
    CanonicalUrl canonical;
    auto parts = parse_url(raw_url);
    if (!parts) {
        return canonical;
    }
    const std::string site = site_of(*parts);
    if (site.empty()) {
        return canonical;
    }
    const std::size_t colon = site.rfind(':');
    // The last colon of "[::1]" belongs to the address and not to a port; the closing bracket at
    // the end tells the two apart. "[::1]:8080" ends in a digit and gives the port "8080".
    const bool has_port = colon != std::string::npos && site.back() != ']';
    parts->port = has_port ? site.substr(colon + 1) : std::string();
    parts->path = canonical_path(parts->path);
    parts->params.clear();
    parts->query = _normalize_query(parts->query);
    parts->has_query = !parts->query.empty();
    parts->fragment.clear();
    canonical.text = parts->scheme + "://" + site + parts->path;
    if (parts->has_query) {
        canonical.text += "?" + parts->query;
    }
    canonical.parts = std::move(*parts);
    return canonical;
}

std::string _canonical_url(std::string_view raw_url) {
    return canonical_url_parts(raw_url).text;
}

std::string url_site(std::string_view raw_url) {
    const auto parts = parse_url(raw_url);
    return parts ? site_of(*parts) : std::string();
}

// Two addresses without a site would both give an empty string, so the first is tested to keep
// them from counting as equal.
bool same_site(std::string_view url, std::string_view other_url) {
    const std::string site = url_site(url);
    return !site.empty() && site == url_site(other_url);
}

std::string path_extension(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view segment = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = segment.rfind('.');
    // A dot at the start or end of the segment makes no extension: ".profile" and "name." both
    // give an empty result. "a.tar.gz" gives ".gz", and the case stays as written.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == segment.size()) {
        return {};
    }
    return std::string(segment.substr(dot));
}

namespace {

bool is_unreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Expects a digit that is_hex has accepted. Setting bit 0x20 turns upper case into lower case, so
// "F" and "f" both give 15.
int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return (c | 0x20) - 'a' + 10;
}

// An absolute path without its "." and ".." segments (RFC 3986, 5.2.4); ".." never climbs above the root.
// Empty segments are dropped first, as servers that merge slashes do: "/a//../b" is "/b" there.
std::string without_dot_segments(std::string_view path) {
    // The views point into the argument, which must stay alive until the result has been joined.
    std::vector<std::string_view> kept;
    bool trailing_slash = false;
    std::size_t start = path.empty() || path.front() != '/' ? 0 : 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view segment = path.substr(start, end - start);
        const bool last = end == path.size();
        if (segment == ".") {
            // A dot segment at the end names a folder, so the result keeps a closing slash:
            // "/a/b/.." gives "/a/".
            trailing_slash = last;
        } else if (segment == "..") {
            if (!kept.empty()) {
                kept.pop_back();
            }
            // An empty segment is kept only in last place, where it yields the closing slash of
            // "/a/". A later ".." can therefore never remove an empty segment instead of a real
            // folder.
            trailing_slash = last;
        } else if (!segment.empty() || last) {
            kept.push_back(segment);
            trailing_slash = false;
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string_view segment : kept) {
        out += '/';
        out += segment;
    }
    // An empty result means the root, so the path always begins with a slash.
    if (trailing_slash || out.empty()) {
        out += '/';
    }
    return out;
}

}  // namespace

// The path the server serves: percent-encoded unreserved characters decoded and the other escapes in
// upper case (RFC 3986, 6.2.2), then the dot segments removed. Servers decode "%2e%2e" to "..", so
// without this an encoded ".." would climb out of the subtree. An encoded slash or backslash counts as a
// separator, as some servers take it: for the subtree rule the stricter reading is the safe one.
std::string effective_path(std::string_view path) {
    std::string decoded;
    decoded.reserve(path.size());
    // Decodes exactly once: "%252e" stays "%252e", because the decoded percent sign is escaped
    // again and the following "2e" is copied as plain text. Dot segments are removed only after
    // the whole path is decoded, since an escape may have produced a dot or a slash.
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size() && is_hex(path[i + 1]) && is_hex(path[i + 2])) {
            const auto byte =
                static_cast<unsigned char>(hex_value(path[i + 1]) * 16 + hex_value(path[i + 2]));
            if (byte == '/' || byte == '\\') {
                decoded += '/';
            } else if (is_unreserved(byte)) {
                decoded += static_cast<char>(byte);
            } else {
                append_escape(decoded, byte);
            }
            i += 2;
        } else {
            decoded += path[i];
        }
    }
    return without_dot_segments(decoded);
}

// Reduces the start address to its site and folder. An address that does not parse leaves the site
// empty, and contains then rejects everything.
SiteSubtree::SiteSubtree(std::string_view start_url) {
    const auto start = parse_url(start_url);
    if (!start) {
        return;
    }
    site_ = site_of(*start);
    folder_ = strip_trailing_slashes(effective_path(start->path));
    // A last segment with an extension counts as a file, and its folder becomes the limit:
    // "/docs/index.html" gives "/docs". "/index.html" gives an empty folder, which stands for the
    // whole site.
    if (!path_extension(folder_).empty()) {
        const std::size_t slash = folder_.rfind('/');
        folder_ = strip_trailing_slashes(
            slash == std::string::npos ? std::string_view() : std::string_view(folder_).substr(0, slash));
    }
}

bool SiteSubtree::contains(const UrlParts& url) const {
    if (site_.empty() || site_of(url) != site_) {
        return false;
    }
    if (folder_.empty()) {
        return true;
    }
    const std::string resolved = effective_path(url.path);
    const std::string_view path(resolved);
    // The character after the folder must be a slash; otherwise "/docs2/x" would pass as lying
    // below "/docs". The folder itself counts as inside.
    return path == folder_ || (path.size() > folder_.size() && path.substr(0, folder_.size()) == folder_ &&
                               path[folder_.size()] == '/');
}

bool _is_below_start(std::string_view url, std::string_view start_url) {
    const auto target = parse_url(url);
    return target && SiteSubtree(start_url).contains(*target);
}

// Judges by the address alone, without a request. Parameters are already split off, so
// "/setup.exe;v=2" matches by its path. "setup=" or "download=" anywhere in the query is enough,
// whatever the path looks like.
bool is_exe_link(const UrlParts& url) {
    if (!is_web_scheme(url.scheme)) {
        return false;
    }
    const std::string path = to_lower_ascii(url.path);
    const std::string query = to_lower_ascii(url.query);
    return ends_with(path, ".exe") || query.find(".exe?") != std::string::npos || ends_with(query, ".exe") ||
           query.find("setup=") != std::string::npos || query.find("download=") != std::string::npos;
}

bool _is_exe_link(std::string_view raw_url) {
    const auto parts = parse_url(raw_url);
    return parts && is_exe_link(*parts);
}

// A path without an extension counts as a page, which covers folders such as "/docs/". The scheme
// is not checked here, unlike in is_exe_link.
bool is_html_page_candidate(const UrlParts& url) {
    const std::string extension = support::casefold(path_extension(url.path));
    return extension.empty() || extension == ".asp" || extension == ".aspx" || extension == ".htm" ||
           extension == ".html" || extension == ".php";
}

bool _is_html_page_candidate(std::string_view raw_url) {
    const auto parts = parse_url(raw_url);
    return parts && is_html_page_candidate(*parts);
}

std::string _extract_filename(std::string_view raw_url) {
    std::string path;
    if (const auto parts = parse_url(raw_url)) {
        path = parts->path;
    } else {
        // Text that does not parse is still given a name: everything before the first "?" or "#"
        // is treated as the path.
        const std::size_t end = raw_url.find_first_of("?#");
        path = std::string(raw_url.substr(0, end));
    }
    path = strip_trailing_slashes(path);
    // Trailing slashes are gone by now, so "/dl/setup.exe/" gives "setup.exe"; only an address
    // without any path segment falls back to "download".
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? "download" : name;
}

std::string download_display_name(std::string_view raw_url) {
    const std::string raw = _extract_filename(raw_url);
    std::string decoded;
    decoded.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') {
                return c - '0';
            }
            if (c >= 'a' && c <= 'f') {
                return c - 'a' + 10;
            }
            if (c >= 'A' && c <= 'F') {
                return c - 'A' + 10;
            }
            return -1;
        };
        if (raw[i] == '%' && i + 2 < raw.size() && hex(raw[i + 1]) >= 0 && hex(raw[i + 2]) >= 0) {
            decoded.push_back(static_cast<char>(hex(raw[i + 1]) * 16 + hex(raw[i + 2])));
            i += 2;
        } else {
            decoded.push_back(raw[i]);
        }
    }
    // Judges the decoded name as a whole: one unusable character brings back the complete raw
    // segment. "a%2Fb.exe" keeps its escape, because the decoded slash would make the name look
    // like a path.
    const bool usable =
        support::is_valid_utf8(decoded) && std::none_of(decoded.begin(), decoded.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte < 0x20 || byte == 0x7f || c == '/' || c == '\\';
        });
    return usable && !decoded.empty() ? decoded : raw;
}

std::string url_host(std::string_view raw_url) {
    const auto parts = parse_url(raw_url);
    return parts ? parts->host : std::string();
}

// Keeps the uriparser type out of the header. A base that does not parse raises nothing here; each
// later resolve call returns nullopt instead.
struct UrlResolver::Base {
    explicit Base(std::string_view base_url) : parsed(prepare(base_url)) {}
    ParsedUri parsed;
};

UrlResolver::UrlResolver(std::string_view base_url) : base_(std::make_unique<Base>(base_url)) {}

// Defined here because destroying the unique_ptr needs the complete Base type.
UrlResolver::~UrlResolver() = default;

std::optional<std::string> UrlResolver::resolve(std::string_view reference) const {
    ParsedUri& base = base_->parsed;
    ParsedUri relative(prepare(reference));
    // The base must have a scheme, as a relative base cannot produce an absolute address.
    if (!base.ok() || !relative.ok() || base.get()->scheme.first == nullptr) {
        return std::nullopt;
    }
    UriUriA absolute{};
    // Strict resolution takes a reference with its own scheme as complete, even when that scheme
    // equals the base's: "http:g" is not resolved against the path of the base.
    if (uriAddBaseUriExA(&absolute, relative.get(), base.get(), URI_RESOLVE_STRICTLY) != URI_SUCCESS) {
        return std::nullopt;
    }
    std::string text = to_text(&absolute);
    uriFreeUriMembersA(&absolute);
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> resolve_url(std::string_view reference, std::string_view base_url) {
    return UrlResolver(base_url).resolve(reference);
}

// Keeps a message on one line. Each character is replaced singly, so the length stays the same and
// a CR LF pair becomes two blanks.
std::string _safe_error(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return out;
}

std::string _safe_error(const std::exception& error) {
    return _safe_error(std::string_view(error.what()));
}

}  // namespace mcd::core
