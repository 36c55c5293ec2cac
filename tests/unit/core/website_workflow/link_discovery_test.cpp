#include "core/website_workflow/link_discovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "core/service/errors.h"
#include "support/test_support.h"
#include "unit/core/website_workflow/fake_http.h"

namespace mcd::core {
namespace {

using ::testing::ElementsAre;
using testing::FakeHttpClient;
using testing::FakeRoute;
using ::testing::HasSubstr;

struct Progress {
    std::vector<std::tuple<std::string, std::string, int>> calls;
    ProgressCallback callback() {
        return [this](const std::string& stage, const std::string& message, int percent) {
            calls.emplace_back(stage, message, percent);
        };
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& [stage, message, percent] : calls) {
            out.push_back(message);
        }
        return out;
    }
};

TEST(LinkExtraction, AttributesInDocumentOrderThenTextReferences) {
    const std::string html = R"HTML(<!DOCTYPE html><html><head>
<script src="/js/app.js"></script></head><body>
<form action="search.php"><input type=image src=img/go.png></form>
<a href="list.html?a=1&amp;b=2&#x26;c=&quot;3&quot;">Liste</a>
<a href="  ../bin/tool.exe  ">Tool</a>
<a href="javascript:void(0)">x</a> <a href="mailto:info@example.org">Mail</a>
<a href="">leer</a>
<script>var url = '../bin/tool.exe'; var other = "https://h/dl/other.exe?v=2#x";</script>
)HTML";
    const auto urls = _extract_urls_from_html(html, "https://h/site/index.html");
    EXPECT_THAT(urls, ElementsAre("https://h/js/app.js", "https://h/site/search.php",
                                  "https://h/site/img/go.png", "https://h/site/list.html?a=1&b=2&c=%223%22",
                                  "https://h/bin/tool.exe", "javascript:void(0)", "mailto:info@example.org",
                                  // The text references: the attribute again, then the script's two.
                                  "https://h/bin/tool.exe", "https://h/bin/tool.exe",
                                  "https://h/dl/other.exe?v=2#x"));
}

TEST(LinkExtraction, RelativePathsDoNotYieldRootRelativeFragments) {
    const auto urls = _extract_urls_from_html(
        R"(<a href="downloads/tool-setup.exe">x</a> Text: files/b/c.exe)", "https://h/");
    EXPECT_THAT(urls, ElementsAre("https://h/downloads/tool-setup.exe"));
}

TEST(LinkExtraction, MalformedMarkupStillGivesItsLinks) {
    const std::string html =
        "<html><body><div><a href=one.html>eins<p><a href='two.html'>zwei<table><a href=\"three.exe\"></td>"
        "<img src=\"four.png\" <a href=five.html>\xff\xfe<a href=\"sechs\xe4.html\">";
    const auto urls = _extract_urls_from_html(html, "https://h/");
    EXPECT_THAT(urls,
                ::testing::IsSupersetOf({"https://h/one.html", "https://h/two.html", "https://h/three.exe"}));
    for (const std::string& url : urls) {
        EXPECT_NE(_canonical_url(url), "") << url;
    }
}

TEST(LinkExtraction, DecodesDeclaredCharsets) {
    EXPECT_EQ(decode_page_text("\xC4rger \x80", "text/html; charset=ISO-8859-1"), "Ärger €");
    EXPECT_EQ(decode_page_text("\xEF\xBB\xBFok \xff", "text/html"), "ok \xEF\xBF\xBD");
}

class LinkDiscovery : public ::testing::Test {
  protected:
    FakeHttpClient http;
    Progress progress;
    mcd::testing::TempDir temp;

    LinkDiscoveryOptions options(int max_pages = MAX_WEBSITE_PAGE_DISCOVERY) {
        LinkDiscoveryOptions o;
        o.max_pages = max_pages;
        o.progress = progress.callback();
        o.html_log_path = temp / "logs" / "pages.txt";
        return o;
    }
};

TEST_F(LinkDiscovery, CrawlsTheSubtreeBreadthFirstAndLogsPages) {
    http.route("https://h/site", FakeRoute::redirect("/site/"));
    http.route("https://h/site/", FakeRoute::html(R"HTML(
        <a href="a.html">A</a> <a href="missing.html">fehlt</a> <a href="data">Daten</a>
        <a href="doc.pdf">PDF</a> <a href="../outside.html">draußen</a> <a href="https://other/site/x.exe">fremd</a>
        <a href="dl/setup.exe?utm_source=news">Setup</a> <a href="javascript:go()">js</a>)HTML"));
    http.route("https://h/site/a.html",
               FakeRoute::html(R"(<a href="/site/">Start</a><script>load("./dl/tool.exe")</script>)"));
    FakeRoute json;
    json.headers = {{"Content-Type", "application/json"}};
    json.body = "{}";
    http.route("https://h/site/data", json);

    const auto found = discover_exe_links(http, "https://h/site", options());

    EXPECT_THAT(found, ElementsAre("https://h/site/dl/setup.exe", "https://h/site/dl/tool.exe"));
    // Neither the PDF, the page outside the subtree, the foreign host nor an executable was fetched.
    std::vector<std::string> fetched;
    for (const auto& request : http.requests()) {
        fetched.push_back(request.url);
    }
    EXPECT_THAT(fetched, ElementsAre("https://h/site", "https://h/site/", "https://h/site/a.html",
                                     "https://h/site/missing.html", "https://h/site/data"));
    // Skipped pages are counted but not logged.
    EXPECT_EQ(mcd::testing::read_file(temp / "logs" / "pages.txt"),
              "0001\thttps://h/site\n0002\thttps://h/site/a.html\n");
    EXPECT_THAT(progress.messages(),
                ElementsAre("HTML-Suche: Seite 1/220; bisher 0 EXE-Links: https://h/site",
                            "HTML-Suche: 1/220 Seiten geprüft, 1 EXE-Links gefunden, 3 Seiten offen.",
                            "HTML-Suche: Seite 2/220; bisher 1 EXE-Links: https://h/site/a.html",
                            "HTML-Suche: 2/220 Seiten geprüft, 2 EXE-Links gefunden, 2 Seiten offen.",
                            "HTML-Suche: Seite 3/220; bisher 2 EXE-Links: https://h/site/missing.html",
                            "Seite übersprungen (404): https://h/site/missing.html",
                            "HTML-Suche: Seite 4/220; bisher 2 EXE-Links: https://h/site/data"));
    for (const auto& [stage, message, percent] : progress.calls) {
        EXPECT_EQ(stage, "crawl");
        EXPECT_TRUE(percent == 1 || percent == 2) << message << " " << percent;
    }
}

TEST_F(LinkDiscovery, RedirectedStartPageMovesTheCrawlRoot) {
    http.route("http://h", FakeRoute::redirect("https://h/de/", 301));
    http.route("https://h/de/", FakeRoute::html(R"(<a href="/en/page.html">en</a><a href="tools/a.exe">a</a>
                                                 <a href="moved.html">moved</a>)"));
    http.route("https://h/de/moved.html", FakeRoute::redirect("https://h/en/moved.html"));
    http.route("https://h/en/moved.html", FakeRoute::html(R"(<a href="/en/b.exe">b</a>)"));

    const auto found = discover_exe_links(http, "http://h/", options());

    EXPECT_THAT(found, ElementsAre("https://h/de/tools/a.exe"));
    EXPECT_EQ(http.count("https://h/en/page.html"), 0u);
    EXPECT_THAT(progress.messages(),
                ::testing::Contains(
                    "Weiterleitung außerhalb des Webseitenbereichs übersprungen: https://h/en/moved.html"));
    EXPECT_EQ(mcd::testing::read_file(temp / "logs" / "pages.txt"),
              "0001\thttps://h/de\n0002\thttps://h/en/moved.html\n");
}

TEST_F(LinkDiscovery, PageLimitStopsTheCrawl) {
    // Every page links to the next two: far more pages than the limit.
    const auto page = [](int i) { return "p" + std::to_string(i) + ".html"; };
    for (int i = 0; i < 30; ++i) {
        http.route("https://h/" + page(i),
                   FakeRoute::html("<a href=\"" + page(2 * i + 1) + "\"></a><a href=\"" + page(2 * i + 2) +
                                   "\"></a><a href=\"f" + std::to_string(i) + ".exe\"></a>"));
    }
    const auto found = discover_exe_links(http, "https://h/p0.html", options(10));
    EXPECT_EQ(http.requests().size(), 10u);
    ASSERT_EQ(found.size(), 10u);
    EXPECT_EQ(found.front(), "https://h/f0.exe");
    EXPECT_EQ(std::get<2>(progress.calls.back()), 9);
    EXPECT_EQ(std::get<1>(progress.calls.back()),
              "HTML-Suche: 10/10 Seiten geprüft, 10 EXE-Links gefunden, 11 Seiten offen.");
}

TEST_F(LinkDiscovery, PagesThatCannotBeReadAreErrorsAndTheCrawlGoesOn) {
    http.route("https://h", FakeRoute::html(R"(<a href="slow.html"></a><a href="loop.html"></a>
                                              <a href="later.html"></a>)"));
    http.route("https://h/slow.html", FakeRoute::broken(support::HttpError::Kind::read_timeout));
    FakeRoute loop = FakeRoute::broken(support::HttpError::Kind::redirect_refused);
    loop.failure_text = "Zu viele Weiterleitungen.";
    http.route("https://h/loop.html", loop);
    http.route("https://h/later.html", FakeRoute::html(R"(<a href="tool.exe"></a>)"));
    std::vector<std::string> errors;
    auto o = options();
    o.page_errors = &errors;

    const auto found = discover_exe_links(http, "https://h/", o);

    EXPECT_THAT(found, ElementsAre("https://h/tool.exe"));
    EXPECT_THAT(errors,
                ElementsAre("https://h/slow.html: Zeitüberschreitung beim Lesen der Antwort. (Testserver)",
                            "https://h/loop.html: Zu viele Weiterleitungen."));
    EXPECT_EQ(
        mcd::testing::read_file(temp / "logs" / "pages.txt"),
        "0001\thttps://h\n"
        "0002\thttps://h/slow.html\tnicht gelesen: Zeitüberschreitung beim Lesen der Antwort. (Testserver)\n"
        "0003\thttps://h/loop.html\tnicht gelesen: Zu viele Weiterleitungen.\n"
        "0004\thttps://h/later.html\n");
    EXPECT_THAT(progress.messages(),
                ::testing::Contains("Seite nicht gelesen: https://h/loop.html – Zu viele Weiterleitungen."));
}

TEST_F(LinkDiscovery, StartPageThatCannotBeReadEndsTheDiscovery) {
    http.route("https://h", FakeRoute::broken(support::HttpError::Kind::read_timeout));
    std::vector<std::string> errors;
    auto o = options();
    o.page_errors = &errors;
    try {
        discover_exe_links(http, "https://h/", o);
        FAIL() << "no error";
    } catch (const VirusTotalError& error) {
        EXPECT_STREQ(error.what(), "Zeitüberschreitung beim Lesen der Antwort. (Testserver)");
        EXPECT_FALSE(error.status_code.has_value());
    }
    EXPECT_TRUE(errors.empty());
}

// Servers decode "%2e" to "." before they resolve dot segments: such a link climbs out of the subtree
// and must be neither fetched nor found.
TEST_F(LinkDiscovery, EncodedDotSegmentsDoNotLeaveTheSubtree) {
    http.route("https://h/site", FakeRoute::html(R"(
        <a href="%2e%2e/%2e%2e/outside.html">a</a> <a href="/site/%2E%2e/tool.exe">b</a>
        <a href="/site/.%2e/other/x.exe">c</a> <a href="/site/sub/%2e%2e/inside.exe">d</a>
        <a href="/site/%2e/page.html">e</a>)"));
    http.route("https://h/site/%2e/page.html", FakeRoute::html(""));

    const auto found = discover_exe_links(http, "https://h/site/", options());

    EXPECT_THAT(found, ElementsAre("https://h/site/sub/%2e%2e/inside.exe"));
    std::vector<std::string> fetched;
    for (const auto& request : http.requests()) {
        fetched.push_back(request.url);
    }
    EXPECT_THAT(fetched, ElementsAre("https://h/site", "https://h/site/%2e/page.html"));
}

TEST_F(LinkDiscovery, OversizedPagesAreSkippedWithAndWithoutLength) {
    auto o = options();
    o.max_page_bytes = 64 * 1024;
    http.route(
        "https://h",
        FakeRoute::html(R"(<a href="big.html"></a><a href="endless.html"></a><a href="ok.html"></a>)"));
    FakeRoute declared = FakeRoute::html(std::string(70 * 1024, ' ') + "<a href=\"x.exe\">");
    declared.headers.emplace_back("Content-Length", std::to_string(declared.body.size()));
    http.route("https://h/big.html", declared);
    FakeRoute endless = FakeRoute::html("");
    endless.generated_bytes = 10u * 1024u * 1024u;
    http.route("https://h/endless.html", endless);
    http.route("https://h/ok.html", FakeRoute::html(R"(<a href="ok.exe"></a>)"));

    const auto found = discover_exe_links(http, "https://h/", o);
    EXPECT_THAT(found, ElementsAre("https://h/ok.exe"));
    EXPECT_THAT(progress.messages(),
                ::testing::IsSupersetOf({"Seite übersprungen (größer als 64.0 KB): https://h/big.html",
                                         "Seite übersprungen (größer als 64.0 KB): https://h/endless.html"}));
}

TEST_F(LinkDiscovery, InvalidStartAndCancellation) {
    try {
        discover_exe_links(http, "ftp://h/", options());
        FAIL() << "no error";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Ungültiger oder nicht erlaubter Startpunkt: ftp://h/");
    }
    std::stop_source stop;
    stop.request_stop();
    auto o = options();
    o.cancel = stop.get_token();
    EXPECT_THROW(
        {
            try {
                discover_exe_links(http, "https://h/", o);
            } catch (const VirusTotalError& error) {
                EXPECT_STREQ(error.what(), "Webseiten-Suche wurde abgebrochen.");
                throw;
            }
        },
        VirusTotalError);
    EXPECT_TRUE(http.requests().empty());
}

}  // namespace
}  // namespace mcd::core
