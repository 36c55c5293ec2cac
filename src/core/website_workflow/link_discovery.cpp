#include "core/website_workflow/link_discovery.h"

#include <fmt/format.h>
#include <gumbo.h>

#include <algorithm>
#include <array>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <unordered_set>

#include "core/service/errors.h"
#include "core/service/models.h"
#include "core/support/http.h"
#include "core/support/regex.h"
#include "core/support/text.h"
#include "core/website_workflow/markup_scan.h"

namespace mcd::core {

namespace {

constexpr const char* CRAWL_CANCELLED = "Webseiten-Suche wurde abgebrochen.";
constexpr std::size_t CANCEL_CHECK_BYTES = 256u * 1024u;
constexpr std::size_t CANCEL_CHECK_LINKS = 4096;

using support::HttpError;
using support::HttpRequest;

// Executable references in any text: absolute, root-relative and dot-relative, up to the first ".exe"
// with an optional query or fragment. The look-behind keeps a match from starting in the middle of a
// relative path ("downloads/tool.exe" must not also yield "/tool.exe").
constexpr std::string_view EXE_REFERENCE_PATTERN =
    R"((?i)(?<![\w.~%+/-])(?:https?://|/|\.\.?/)[^\"'<>\s]+?\.exe(?:[?#][^\"'<>\s]*)?)";

struct GumboDeleter {
    void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

const support::Regex& exe_reference_regex() {
    static const support::Regex regex(EXE_REFERENCE_PATTERN);
    return regex;
}

// The stretches of text a reference can lie in: no quote, angle bracket or white space.
const support::Regex& reference_run_regex() {
    static const support::Regex regex(R"([^\"'<>\s]+)");
    return regex;
}

struct FoundValue {
    unsigned int offset;
    std::string value;
};

void collect_attribute_values(const GumboNode* root, std::vector<FoundValue>& found) {
    // An explicit stack: deeply nested markup must not exhaust the call stack.
    std::vector<const GumboNode*> pending{root};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        const GumboVector* children = nullptr;
        if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            const GumboElement& element = node->v.element;
            for (unsigned int i = 0; i < element.attributes.length; ++i) {
                const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
                const std::string name = support::to_lower_ascii(attribute->name);
                if ((name == "src" || name == "href" || name == "action") && attribute->value[0] != '\0') {
                    found.push_back({attribute->name_start.offset, attribute->value});
                }
            }
            children = &element.children;
        } else if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        }
        if (children != nullptr) {
            for (unsigned int i = children->length; i > 0; --i) {
                pending.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
            }
        }
    }
}

// End of the last ".exe" (any letter case) in text[begin, end), or 0 when there is none.
std::size_t end_of_last_exe(const std::string& text, std::size_t begin, std::size_t end) {
    for (std::size_t at = end; at >= begin + 4; --at) {
        if (text[at - 4] == '.' && (text[at - 3] | 0x20) == 'e' && (text[at - 2] | 0x20) == 'x' &&
            (text[at - 1] | 0x20) == 'e') {
            return at;
        }
    }
    return 0;
}

// Every match of the reference pattern, as a search over the whole text would find them, in linear time.
// A match cannot cross a quote, bracket or blank, and its lazy middle ends at the first ".exe": searched
// freely, each start after a stretch's last ".exe" would read on to the end of that stretch, which a page
// of "!/!/!/…" turns into quadratic time. So each stretch is searched only up to the end of its last
// ".exe", and a match ending there is read again to the stretch's end for its query or fragment.
std::vector<std::string> find_exe_references(const std::string& text, std::stop_token cancel) {
    std::vector<std::string> found;
    support::RegexMatcher match(exe_reference_regex());
    support::RegexMatcher run(reference_run_regex());
    const std::string_view subject(text);
    std::size_t position = 0;
    std::size_t next_check = 0;
    while (position < text.size()) {
        const auto bounds = run.find(subject, position);
        if (!bounds) {
            break;
        }
        const std::size_t begin = bounds->begin;
        const std::size_t end = bounds->end;
        position = end;
        if (position >= next_check) {
            if (cancel.stop_requested()) {
                throw VirusTotalCancelled(CRAWL_CANCELLED);
            }
            next_check = position + CANCEL_CHECK_BYTES;
        }
        const std::size_t limit = end_of_last_exe(text, begin, end);
        for (std::size_t start = begin; limit != 0 && start < limit;) {
            const auto found_match = match.find(subject.substr(0, limit), start);
            if (!found_match) {
                break;
            }
            const std::size_t first = found_match->begin;
            std::size_t last = found_match->end;
            if (last == limit && limit < end && (text[limit] == '?' || text[limit] == '#')) {
                if (const auto longer = match.find(subject.substr(0, end), first, true)) {
                    last = longer->end;
                }
            }
            found.emplace_back(text, first, last - first);
            start = last > first ? last : last + 1;
        }
    }
    return found;
}

// Windows-1252 characters 0x80..0x9F; 0 marks the five unassigned ones (read as C1 controls).
constexpr std::array<char16_t, 32> CP1252_HIGH = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string declared_charset(std::string_view content_type) {
    const std::string lower = support::to_lower_ascii(content_type);
    const std::size_t at = lower.find("charset=");
    if (at == std::string::npos) {
        return {};
    }
    std::string value = lower.substr(at + 8);
    const std::size_t end = value.find_first_of(";, \t");
    if (end != std::string::npos) {
        value.erase(end);
    }
    value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
    value.erase(std::remove(value.begin(), value.end(), '\''), value.end());
    return value;
}

class PageLog {
  public:
    explicit PageLog(const std::filesystem::path& path) {
        if (!path.empty()) {
            if (path.has_parent_path()) {
                std::filesystem::create_directories(path.parent_path());
            }
            out_.open(path, std::ios::binary | std::ios::app);
        }
    }
    void add(int counter, const std::string& page) {
        if (out_.is_open()) {
            out_ << fmt::format("{:04d}\t{}\n", counter, page);
            out_.flush();
        }
    }
    // A page that could not be read: its number, its address and why, after a second tab.
    void add_failure(int counter, const std::string& page, const std::string& reason) {
        if (out_.is_open()) {
            out_ << fmt::format("{:04d}\t{}\tnicht gelesen: {}\n", counter, page, reason);
            out_.flush();
        }
    }

  private:
    std::ofstream out_;
};

struct PageFetch {
    int status = 0;
    std::string content_type;
    std::string final_url;
    std::string body;
    bool html = false;
    bool too_large = false;
    bool cancelled = false;
    std::string refused_redirect;  // a hop off the site, which was not followed
};

// Every redirect hop is checked before it is followed: a page never sends the crawler off `site_url`'s
// site (another host, or another port of the same host, such as a local database's).
PageFetch fetch_page(support::HttpClient& http, const std::string& url, const std::string& site_url,
                     const LinkDiscoveryOptions& options) {
    PageFetch page;
    page.final_url = url;
    HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.connect_timeout_seconds = options.connect_timeout_seconds;
    request.read_timeout_seconds = options.read_timeout_seconds;
    request.follow_redirects = true;
    request.cancel = options.cancel;
    request.on_redirect = [&page, &site_url](const std::string& next_url, int) {
        if (!same_site(next_url, site_url)) {
            page.refused_redirect = next_url;
            return false;
        }
        page.final_url = next_url;
        return true;
    };
    // Status and content type are judged before the body: only HTML bodies are read.
    request.on_response_start = [&page, &options](int status, const support::HttpHeaders& headers) {
        page.status = status;
        page.content_type =
            support::to_lower_ascii(support::find_header(headers, "Content-Type").value_or(""));
        if (status >= 400 || page.content_type.find("text/html") == std::string::npos) {
            return false;
        }
        page.html = true;
        const auto length = support::find_header(headers, "Content-Length");
        if (length && !length->empty()) {
            char* end = nullptr;
            const unsigned long long declared = std::strtoull(length->c_str(), &end, 10);
            if (end != length->c_str() && declared > options.max_page_bytes) {
                page.too_large = true;
                return false;
            }
        }
        return true;
    };
    request.on_body = [&page, &options](std::string_view chunk) {
        if (options.cancel.stop_requested()) {
            page.cancelled = true;
            return false;
        }
        if (page.body.size() + chunk.size() > options.max_page_bytes) {
            page.too_large = true;
            page.body.clear();
            return false;
        }
        page.body.append(chunk);
        return true;
    };
    try {
        const support::HttpResponse response = http.send(request);
        page.status = response.status;
        if (!response.effective_url.empty()) {
            page.final_url = response.effective_url;
        }
        if (const auto type = response.header("Content-Type")) {
            page.content_type = support::to_lower_ascii(*type);
        }
    } catch (const HttpError& error) {
        if (error.kind == HttpError::Kind::cancelled) {
            page.cancelled = true;
            return page;
        }
        if (!page.refused_redirect.empty()) {
            return page;
        }
        throw VirusTotalError(_safe_error(error));
    }
    return page;
}

}  // namespace

std::string decode_page_text(std::string_view body, std::string_view content_type) {
    const std::string charset = declared_charset(content_type);
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "latin-1" || charset == "windows-1252" ||
        charset == "cp1252" || charset == "us-ascii" || charset == "ascii" || charset == "iso8859-1") {
        // Browsers read Latin-1 as windows-1252, and so do we.
        std::string out;
        out.reserve(body.size() + body.size() / 8);
        for (char c : body) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x80 && byte <= 0x9F && CP1252_HIGH[byte - 0x80] != 0) {
                append_utf8(out, CP1252_HIGH[byte - 0x80]);
            } else {
                append_utf8(out, byte);
            }
        }
        return out;
    }
    if (body.substr(0, 3) == "\xEF\xBB\xBF") {
        body.remove_prefix(3);
    }
    return support::sanitize_utf8(body);
}

std::vector<std::string> _extract_urls_from_html(std::string_view html, std::string_view page_url,
                                                 std::stop_token cancel) {
    const std::string text = support::sanitize_utf8(html);
    std::vector<FoundValue> found;
    {
        // The parser reads only the tags with link attributes, flattened (see link_tag_document): its
        // tree then has no depth, so neither hostile nesting nor the parser's recursive teardown can cost
        // more than linear time or any stack.
        std::string tags;
        if (!link_tag_document(text, tags, cancel)) {
            throw VirusTotalCancelled(CRAWL_CANCELLED);
        }
        GumboOptions options = kGumboDefaultOptions;
        options.max_errors = 0;
        const std::unique_ptr<GumboOutput, GumboDeleter> output(
            gumbo_parse_with_options(&options, tags.data(), tags.size()));
        if (output) {
            collect_attribute_values(output->document, found);
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const FoundValue& a, const FoundValue& b) { return a.offset < b.offset; });
    std::vector<std::string> values;
    values.reserve(found.size());
    for (FoundValue& value : found) {
        values.push_back(std::move(value.value));
    }
    for (std::string& reference : find_exe_references(text, cancel)) {
        values.push_back(std::move(reference));
    }
    std::vector<std::string> urls;
    urls.reserve(values.size());
    const UrlResolver resolver(page_url);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i % CANCEL_CHECK_LINKS == 0 && cancel.stop_requested()) {
            throw VirusTotalCancelled(CRAWL_CANCELLED);
        }
        if (auto resolved = resolver.resolve(support::trim(values[i]))) {
            urls.push_back(std::move(*resolved));
        }
    }
    return urls;
}

namespace {

// The pages still to visit and the executables found so far.
struct Frontier {
    std::deque<std::string> queue;
    std::unordered_set<std::string> queued;
    std::unordered_set<std::string> visited;
    std::set<std::string> found;

    explicit Frontier(const std::string& start) : queue{start}, queued{start} {}

    // Sorts a page's links: executables within the subtree are found, pages within it not yet seen are
    // queued, everything else is dropped.
    void take(const std::vector<std::string>& links, const SiteSubtree& subtree,
              const std::stop_token& cancel) {
        for (std::size_t i = 0; i < links.size(); ++i) {
            if (i % CANCEL_CHECK_LINKS == 0 && cancel.stop_requested()) {
                throw VirusTotalCancelled(CRAWL_CANCELLED);
            }
            CanonicalUrl canonical = canonical_url_parts(links[i]);
            if (canonical.text.empty() || !subtree.contains(canonical.parts)) {
                continue;
            }
            if (is_exe_link(canonical.parts)) {
                found.insert(std::move(canonical.text));
            } else if (!visited.count(canonical.text) && !queued.count(canonical.text) &&
                       is_html_page_candidate(canonical.parts)) {
                queue.push_back(canonical.text);
                queued.insert(std::move(canonical.text));
            }
        }
    }
};

void report_crawl(const LinkDiscoveryOptions& options, const std::string& message, int percent) {
    if (options.progress) {
        options.progress("crawl", message, percent);
    }
}

// Whether a fetched page is searched for links; reports why not. A redirect of the start page to another
// site ends the crawl.
bool is_readable_page(const PageFetch& page, bool is_start, const std::string& current,
                      const LinkDiscoveryOptions& options) {
    if (!page.refused_redirect.empty()) {
        const std::string target = _safe_error(page.refused_redirect);
        if (is_start) {
            throw VirusTotalError("Die Startseite leitet auf eine andere Website weiter (" + target +
                                  "); bitte diese Adresse als Startpunkt wählen.");
        }
        report_crawl(options, "Weiterleitung außerhalb des Webseitenbereichs übersprungen: " + target, 2);
        return false;
    }
    if (page.status >= 400) {
        report_crawl(options, fmt::format("Seite übersprungen ({}): {}", page.status, current), 2);
        return false;
    }
    if (page.content_type.find("text/html") == std::string::npos) {
        return false;
    }
    if (page.too_large) {
        report_crawl(
            options,
            fmt::format("Seite übersprungen (größer als {}): {}", size_text(options.max_page_bytes), current),
            2);
        return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> discover_exe_links(support::HttpClient& http, const std::string& base_url,
                                            const LinkDiscoveryOptions& options) {
    const std::string start = _canonical_url(base_url);
    if (start.empty()) {
        throw std::invalid_argument("Ungültiger oder nicht erlaubter Startpunkt: " + base_url);
    }
    const auto report = [&options](const std::string& message, int percent) {
        report_crawl(options, message, percent);
    };
    const int max_pages = options.max_pages;
    Frontier frontier(start);
    auto& [queue, queued, visited, found] = frontier;
    std::string crawl_root = start;
    PageLog log(options.html_log_path);
    int counter = 0;

    while (!queue.empty() && counter < max_pages) {
        if (options.cancel.stop_requested()) {
            throw VirusTotalCancelled(CRAWL_CANCELLED);
        }
        const std::string current = std::move(queue.front());
        queue.pop_front();
        if (!visited.insert(current).second) {
            continue;
        }
        ++counter;
        const int percent = 1 + (8 * counter) / std::max(max_pages, 1);
        report(fmt::format("HTML-Suche: Seite {}/{}; bisher {} EXE-Links: {}", counter, max_pages,
                           found.size(), current),
               percent);

        PageFetch page;
        try {
            page = fetch_page(http, current, crawl_root, options);
        } catch (const VirusTotalError& error) {
            // Only the start page decides whether there is a site to scan; any other page that cannot be
            // read is one error of the scan, which goes on with the next page.
            if (counter == 1 || options.cancel.stop_requested()) {
                throw;
            }
            log.add_failure(counter, current, error.what());
            report(fmt::format("Seite nicht gelesen: {} – {}", current, error.what()), 2);
            if (options.page_errors != nullptr) {
                options.page_errors->push_back(current + ": " + error.what());
            }
            continue;
        }
        if (page.cancelled || options.cancel.stop_requested()) {
            throw VirusTotalCancelled(CRAWL_CANCELLED);
        }
        if (!is_readable_page(page, counter == 1, current, options)) {
            continue;
        }
        const std::string text = decode_page_text(page.body, page.content_type);
        std::string resolved_page = _canonical_url(page.final_url);
        if (resolved_page.empty()) {
            resolved_page = current;
        }
        log.add(counter, resolved_page);
        if (counter == 1) {
            // A redirect of the start page moves the subtree.
            crawl_root = resolved_page;
        } else if (!_is_below_start(resolved_page, crawl_root)) {
            report("Weiterleitung außerhalb des Webseitenbereichs übersprungen: " + resolved_page, 2);
            continue;
        }
        // Relative references are resolved against the address the page was really served from; its
        // canonical form has lost a trailing slash that decides what "guide.html" means.
        const std::vector<std::string> links = _extract_urls_from_html(text, page.final_url, options.cancel);
        frontier.take(links, SiteSubtree(crawl_root), options.cancel);
        report(fmt::format("HTML-Suche: {}/{} Seiten geprüft, {} EXE-Links gefunden, {} Seiten offen.",
                           counter, max_pages, found.size(), queue.size()),
               percent);
    }
    return {found.begin(), found.end()};
}

}  // namespace mcd::core
