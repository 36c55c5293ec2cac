#include "core/website_workflow/url_rules.h"

#include <gtest/gtest.h>

#include "core/website_workflow/download.h"

namespace mcd::core {
namespace {

struct Case {
    const char* input;
    const char* expected;
};

TEST(UrlRules, CanonicalForm) {
    const Case cases[] = {
        // A non-default port stays: it names another server.
        {"HTTPS://HOST:8443/Downloads/?utm_source=x&lang=de#top", "https://host:8443/Downloads?lang=de"},
        {"HTTPS://HOST/Downloads/?utm_source=x&lang=de#top", "https://host/Downloads?lang=de"},
        {"https://host:443/", "https://host"},
        {"http://host:80/a", "http://host/a"},
        {"http://host:443/a", "http://host:443/a"},
        {"https://host:08443/a", "https://host:8443/a"},
        {"https://user:secret@Host.Example/a//", "https://host.example/a"},
        {"https://host/", "https://host"},
        {"https://host", "https://host"},
        {"https://host/a/b;jsessionid=1?x=1", "https://host/a/b?x=1"},
        // Parameters that trailing slashes hid still go, so the canonical form is its own canonical form.
        {"https://host/a;x/", "https://host/a"},
        {"https://host/a/;x//b;y/?q", "https://host/a/;x//b?q"},
        {"https://host/d;x/;y//", "https://host/d"},
        {"https://host/A%2fB/?&&a=1&&UTM_Medium=m&b=2&", "https://host/A%2fB?a=1&b=2"},
        {"https://host/?utm_source=a&utm_campaign=b", "https://host"},
        {"https://host/Über uns.html", "https://host/%C3%9Cber%20uns.html"},
        {"http://[::1]:8080/x", "http://[::1]:8080/x"},
        // IPv6 hosts in one text form (RFC 5952), whichever way they were written.
        {"http://[0000:0:0:0:0:0:0:0001]/x", "http://[::1]/x"},
        {"http://[2001:DB8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]"},
        {"http://[2001:db8:0:1:1:1:1:1]/", "http://[2001:db8:0:1:1:1:1:1]"},
        {"http://[::]/", "http://[::]"},
        {"ftp://host/", ""},
        {"mailto:someone@example.org", ""},
        {"javascript:void(0)", ""},
        {"/downloads/setup.exe", ""},
        {"http:///no-host", ""},
        {"https://host:99999/", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_canonical_url(c.input), c.expected) << c.input;
        EXPECT_EQ(_canonical_url(c.expected), c.expected) << c.expected;
    }
}

TEST(UrlRules, SubtreeOfStartAddress) {
    struct Below {
        const char* url;
        const char* start;
        bool expected;
    };
    const Below cases[] = {
        {"https://host/products/a.exe", "https://host/products/index.html", true},
        {"https://host/products", "https://host/products/index.html", true},
        {"https://host/other/a.exe", "https://host/products/index.html", false},
        {"https://host/products/x/y", "https://host/products/", true},
        {"https://host/products/x/y", "https://host/products", true},
        {"https://host/anything/at/all", "https://host/", true},
        {"https://host/anything", "https://host/index.html", true},
        {"https://host/downloads2/a.exe", "https://host/download", false},
        {"https://host/Download/a.exe", "https://host/download", false},
        // A site is its host and port: the default ports of http and https are one site, any other port
        // is another one, written or not.
        {"http://host/download/a.exe", "https://host/download", true},
        {"https://HOST:443/download/a.exe", "http://host:80/download", true},
        {"http://host:8080/download/a.exe", "https://host/download", false},
        {"https://host:6379/download/a.exe", "https://host/download", false},
        {"https://host/download/a.exe", "https://host:8443/download", false},
        {"https://host:8443/download/a.exe", "http://host:8443/download", true},
        {"http://host:443/download/a.exe", "https://host/download", false},
        {"https://other/download/a.exe", "https://host/download", false},
        {"https://host.evil/download/a.exe", "https://host/download", false},
        // Encoded dots are dots, and dot segments are resolved before the comparison.
        {"https://host/site/%2e%2e/%2e%2e/outside.html", "https://host/site/", false},
        {"https://host/site/%2E%2E/a.exe", "https://host/site", false},
        {"https://host/site/.%2e/a.exe", "https://host/site", false},
        {"https://host/site/x/../../a.exe", "https://host/site", false},
        {"https://host/site/x/%2e%2e/a.exe", "https://host/site", true},
        {"https://host/site/%2e/a.exe", "https://host/site", true},
        {"https://host/%73ite/a.exe", "https://host/site", true},
        {"https://host/site%2fa.exe", "https://host/site", true},
        {"https://host/site/..%2f..%2fa.exe", "https://host/site", false},
        {"https://host/site/..%5C..%5Ca.exe", "https://host/site", false},
        {"https://host/site/..\\..\\a.exe", "https://host/site", false},
        {"https://host/site//../a.exe", "https://host/site", false},
        {"https://host/site//a.exe", "https://host/site", true},
        {"https://host/site/a.exe", "https://host/x/%2e%2e/site/index.html", true},
    };
    for (const Below& c : cases) {
        EXPECT_EQ(_is_below_start(c.url, c.start), c.expected) << c.url << " below " << c.start;
    }
}

TEST(UrlRules, SiteOfAnAddress) {
    EXPECT_EQ(url_site("HTTPS://Host:443/x"), "host");
    EXPECT_EQ(url_site("http://host:8080"), "host:8080");
    EXPECT_EQ(url_site("http://[::1]:6379/"), "[::1]:6379");
    EXPECT_EQ(url_site("ftp://host/"), "");
    EXPECT_EQ(url_site("/relative"), "");
    EXPECT_TRUE(same_site("http://host/a", "https://host:443/b"));
    EXPECT_FALSE(same_site("http://127.0.0.1:8080/a", "http://127.0.0.1:8081/a"));
    EXPECT_FALSE(same_site("mailto:x@host", "mailto:x@host"));
}

TEST(UrlRules, ExecutableLinksAndPageCandidates) {
    for (const char* url :
         {"https://h/download/setup.exe", "https://h/get?file=setup.exe", "https://h/get.php?id=7&download=1",
          "https://h/dl?setup=full", "https://h/SETUP.EXE", "https://h/r?to=a.exe?x=1"}) {
        EXPECT_TRUE(_is_exe_link(url)) << url;
    }
    for (const char* url :
         {"https://h/setup.exe.zip", "https://h/page.html", "ftp://h/setup.exe", "/setup.exe"}) {
        EXPECT_FALSE(_is_exe_link(url)) << url;
    }
    for (const char* url : {"https://h/about", "https://h/news.PHP", "https://h/a.aspx", "https://h/x.htm",
                            "https://h", "https://h/.hidden", "https://h/ends-with-dot."}) {
        EXPECT_TRUE(_is_html_page_candidate(url)) << url;
    }
    for (const char* url : {"https://h/style.css", "https://h/manual.pdf", "https://h/setup.exe"}) {
        EXPECT_FALSE(_is_html_page_candidate(url)) << url;
    }
}

TEST(UrlRules, FileNamesAndCacheNames) {
    EXPECT_EQ(_extract_filename("https://h/a/My%20Setup.exe"), "My%20Setup.exe");
    EXPECT_EQ(_extract_filename("https://h/get.php?download=1"), "get.php");
    EXPECT_EQ(_extract_filename("https://h"), "download");
    // What a download is shown as: decoded where that gives a plain UTF-8 name.
    const std::pair<const char*, const char*> shown[] = {
        {"https://h/a/Setup%20Kassenbuch.exe", "Setup Kassenbuch.exe"},
        {"https://h/a/portable-%C3%A4.exe?x=1", "portable-ä.exe"},
        {"https://h/a/kaputt-%FF.exe", "kaputt-%FF.exe"},        // no UTF-8
        {"https://h/a/zeile%0A.exe", "zeile%0A.exe"},            // a control character
        {"https://h/a/..%2F..%2Fetc.exe", "..%2F..%2Fetc.exe"},  // a separator
        {"https://h/a/halb%2.exe", "halb%2.exe"},
        {"https://h/get.php?download=1", "get.php"},
    };
    for (const auto& [url, name] : shown) {
        EXPECT_EQ(download_display_name(url), name) << url;
    }
    EXPECT_EQ(_cache_path("cache", "https://h/a/My%20Setup.exe").filename().string().substr(16),
              "-My-20Setup.exe");
    EXPECT_EQ(_cache_path("cache", "https://h/get.php?download=1").filename().string().substr(16),
              "-get.php.exe");
    EXPECT_EQ(_cache_path("cache", "https://h/TOOL.EXE").filename().string().substr(16), "-TOOL.EXE");
    // SHA-256 of "https://h/x.exe", first 16 hex digits.
    const std::string key = _cache_key("https://h/x.exe");
    EXPECT_EQ(key.size(), 16u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(_cache_key(""), "e3b0c44298fc1c14");
    EXPECT_NE(_cache_key("https://h/x.exe"), _cache_key("https://h/y.exe"));
}

TEST(UrlRules, ReferenceResolution) {
    const struct {
        const char* reference;
        const char* base;
        const char* expected;
    } cases[] = {
        {"../downloads/tool.exe", "https://h/docs/", "https://h/downloads/tool.exe"},
        {"guide.html", "https://h/docs/", "https://h/docs/guide.html"},
        {"guide.html", "https://h/docs", "https://h/guide.html"},
        {"//cdn.example/a.exe", "https://h/docs/", "https://cdn.example/a.exe"},
        {"?page=2", "https://h/list?page=1", "https://h/list?page=2"},
        {"../../../x", "https://h/a/b", "https://h/x"},
        {"mailto:a@b.example", "https://h/", "mailto:a@b.example"},
        {"tool setup.exe", "https://h/d/", "https://h/d/tool%20setup.exe"},
        {"a\nb.html", "https://h/", "https://h/ab.html"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolve_url(c.reference, c.base).value_or("<none>"), c.expected) << c.reference;
    }
    EXPECT_FALSE(resolve_url("x.html", "not a base").has_value());
    EXPECT_FALSE(resolve_url("http://[broken/", "https://h/").has_value());
    // Resolution writes an IPv6 host at full length; the link still lies on the start's site and below it.
    const std::string start = "http://[::1]:8080/d/";
    const auto link = resolve_url("a.exe", start);
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(url_site(*link), "[::1]:8080");
    EXPECT_TRUE(_is_below_start(*link, start));
}

TEST(UrlRules, SafeErrorIsOneLine) {
    EXPECT_EQ(_safe_error("erste Zeile\r\nzweite\ndritte"), "erste Zeile  zweite dritte");
}

}  // namespace
}  // namespace mcd::core
