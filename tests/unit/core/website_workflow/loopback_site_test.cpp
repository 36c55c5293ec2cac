// Link discovery and downloads over the real HTTP transport against web sites on 127.0.0.1.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>

#include "core/service/errors.h"
#include "core/support/http.h"
#include "core/website_workflow/cache_manager.h"
#include "core/website_workflow/download.h"
#include "core/website_workflow/link_discovery.h"
#include "support/test_support.h"
#include "unit/core/website_workflow/loopback_site.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;
using mcd::testing::html;
using mcd::testing::LoopbackSite;
using ::testing::ElementsAre;

TEST(LoopbackSite, CrawlFollowsTheServersRedirectsAndKeepsThePort) {
    LoopbackSite site([](httplib::Server& server) {
        server.Get("/", [](const httplib::Request&, httplib::Response& response) {
            html(response,
                 R"HTML(<a href="docs">Doku</a> <a href="files/a.exe">A</a> <a href="/broken.html">x</a>
                <a href="/data">Daten</a> <a href="javascript:void(0)">js</a> <a href="mailto:x@example.org">m</a>
                <a href="http://[::1">kaputt</a> <script>fetch("../files/root.exe")</script>)HTML");
        });
        server.Get("/docs", [](const httplib::Request&, httplib::Response& response) {
            response.status = 301;
            response.set_header("Location", "/docs/");
        });
        server.Get("/docs/", [](const httplib::Request&, httplib::Response& response) {
            html(response, R"(<a href="guide.html">Anleitung</a> <a href="../files/b.exe">B</a>)");
        });
        server.Get("/docs/guide.html", [](const httplib::Request&, httplib::Response& response) {
            html(response, R"(<a href="setup.exe?download=1">Setup</a>)");
        });
        server.Get("/broken.html", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            html(response, "<a href=\"/never.exe\">nie</a>");
        });
        server.Get("/data", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"link": "/files/json.exe"})", "application/json");
        });
    });
    auto http = support::make_http_client();
    std::vector<std::string> messages;
    LinkDiscoveryOptions options;
    options.progress = [&messages](const std::string&, const std::string& message, int) {
        messages.push_back(message);
    };

    const auto found = discover_exe_links(*http, site.url("/"), options);

    const std::string base = site.url();
    site.stop();  // the log of the last request is complete only then
    EXPECT_THAT(found, ElementsAre(base + "/docs/setup.exe?download=1", base + "/files/a.exe",
                                   base + "/files/b.exe", base + "/files/root.exe"));
    EXPECT_THAT(site.requested(),
                ElementsAre("/", "/docs", "/docs/", "/broken.html", "/data", "/docs/guide.html"));
    EXPECT_THAT(messages, ::testing::Contains("Seite übersprungen (404): " + base + "/broken.html"));
}

// A page that times out is one error of the scan, which goes on with the next page; only a start page that
// times out ends it.
TEST(LoopbackSite, PageThatTimesOutIsAnErrorAndTheScanGoesOn) {
    LoopbackSite site([](httplib::Server& server) {
        server.Get("/", [](const httplib::Request&, httplib::Response& response) {
            html(response, R"(<a href="slow.html">langsam</a> <a href="after.html">danach</a>)");
        });
        server.Get("/slow.html", [](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            html(response, "spät");
        });
        server.Get("/after.html", [](const httplib::Request&, httplib::Response& response) {
            html(response, R"(<a href="tool.exe">Tool</a>)");
        });
    });
    auto http = support::make_http_client();
    std::vector<std::string> errors;
    LinkDiscoveryOptions options;
    options.read_timeout_seconds = 1;
    options.page_errors = &errors;
    EXPECT_THAT(discover_exe_links(*http, site.url("/"), options),
                ::testing::ElementsAre(site.url("/tool.exe")));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], ::testing::StartsWith(site.url("/slow.html") + ": Zeitüberschreitung"));

    LinkDiscoveryOptions start_only;
    start_only.read_timeout_seconds = 1;
    EXPECT_THROW(discover_exe_links(*http, site.url("/slow.html"), start_only), VirusTotalError);
    site.stop();
}

// Another port of the same host is another site: a page, its redirects and its executables never lead
// the crawl or a download there (it could be a local database or an admin interface).
TEST(LoopbackSite, OtherPortOfTheSameHostIsNeverRequested) {
    LoopbackSite other([](httplib::Server& server) {
        server.Get(".*", [](const httplib::Request&, httplib::Response& response) {
            html(response, R"(<a href="/files/inner.exe">x</a>)");
        });
    });
    const std::string away = other.url();
    LoopbackSite site([&away](httplib::Server& server) {
        server.Get("/", [&away](const httplib::Request&, httplib::Response& response) {
            html(response, "<a href=\"" + away + "/page.html\">p</a> <a href=\"" + away +
                               "/other.exe\">o</a> <a href=\"/go.html\">go</a> <a href=\"/files/a.exe\">a</a>"
                               " <a href=\"/files/moved.exe\">m</a> <script>get(\"" +
                               away + "/text.exe\")</script>");
        });
        server.Get("/go.html", [&away](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(away + "/trap.html");
        });
        server.Get("/start", [&away](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(away + "/");
        });
        server.Get("/files/a.exe", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("MZ", "application/octet-stream");
        });
        server.Get("/files/moved.exe", [&away](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(away + "/files/inner.exe");
        });
    });
    auto http = support::make_http_client();
    std::vector<std::string> messages;
    LinkDiscoveryOptions options;
    options.progress = [&messages](const std::string&, const std::string& message, int) {
        messages.push_back(message);
    };

    const auto found = discover_exe_links(*http, site.url("/"), options);
    EXPECT_THAT(found, ElementsAre(site.url("/files/a.exe"), site.url("/files/moved.exe")));
    EXPECT_THAT(messages, ::testing::Contains("Weiterleitung außerhalb des Webseitenbereichs übersprungen: " +
                                              away + "/trap.html"));
    try {
        discover_exe_links(*http, site.url("/start"), options);
        ADD_FAILURE() << "a start page leading to another port was followed";
    } catch (const VirusTotalError& error) {
        EXPECT_EQ(std::string(error.what()), "Die Startseite leitet auf eine andere Website weiter (" + away +
                                                 "/); bitte diese Adresse als Startpunkt wählen.");
    }

    mcd::testing::TempDir temp;
    WebsiteDownloadSettings settings;
    settings.cache_dir = temp / "cache";
    WebsiteDownloader downloader(http, settings, support::real_clock());
    const std::string moved = site.url("/files/moved.exe");
    try {
        downloader.download(moved, _cache_path(settings.cache_dir, moved));
        ADD_FAILURE() << "a download leading to another port was followed";
    } catch (const VirusTotalError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "EXE-Weiterleitung außerhalb der gewählten Website wurde blockiert: " + away +
                      "/files/inner.exe");
    }
    const std::string good = site.url("/files/a.exe");
    EXPECT_TRUE(downloader.download(good, _cache_path(settings.cache_dir, good)));

    other.stop();
    EXPECT_TRUE(other.requested().empty());
    site.stop();
    EXPECT_THAT(site.requested(), ElementsAre("/", "/go.html", "/start", "/files/moved.exe", "/files/a.exe"));
}

class LoopbackDownload : public ::testing::Test {
  protected:
    mcd::testing::TempDir temp;
    fs::path cache = temp / "cache";

    std::string failure(WebsiteDownloader& downloader, const std::string& url) {
        try {
            downloader.download(url, _cache_path(cache, url));
        } catch (const VirusTotalError& error) {
            return error.what();
        }
        ADD_FAILURE() << "download did not fail: " << url;
        return {};
    }
};

TEST_F(LoopbackDownload, ConditionalRequestsCapsRedirectsAndHtml) {
    LoopbackSite other([](httplib::Server& server) {
        server.Get("/tool.exe", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("fremd", "application/octet-stream");
        });
    });
    const std::string foreign = "http://localhost:" + std::to_string(other.port()) + "/tool.exe";
    LoopbackSite site([&foreign](httplib::Server& server) {
        server.Get("/files/tool.exe", [](const httplib::Request& request, httplib::Response& response) {
            if (request.get_header_value("If-None-Match") == "\"v1\"") {
                response.status = 304;
                return;
            }
            response.set_header("ETag", "\"v1\"");
            response.set_content("MZ-Inhalt", "application/octet-stream");
        });
        server.Get("/files/moved.exe", [&foreign](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(foreign);
        });
        server.Get("/files/page.exe", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/landing");
        });
        server.Get("/landing",
                   [](const httplib::Request&, httplib::Response& response) { html(response, "<p>"); });
        server.Get("/files/declared.exe", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(1001, 'd'), "application/octet-stream");
        });
        // Chunked: no Content-Length, and far more than the cap.
        server.Get("/files/stream.exe", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/octet-stream",
                                                  [](std::size_t offset, httplib::DataSink& sink) {
                                                      if (offset >= 64 * 1024) {
                                                          sink.done();
                                                          return true;
                                                      }
                                                      const std::string piece(4096, 's');
                                                      return sink.write(piece.data(), piece.size());
                                                  });
        });
    });
    WebsiteDownloadSettings settings;
    settings.cache_dir = cache;
    settings.max_download_bytes = 1000;
    settings.chunk_bytes = 512;
    WebsiteDownloader downloader(support::make_http_client(), settings, support::real_clock());

    const std::string tool = site.url("/files/tool.exe");
    const fs::path entry = _cache_path(cache, tool);
    EXPECT_TRUE(downloader.download(tool, entry));
    EXPECT_EQ(mcd::testing::read_file(entry), "MZ-Inhalt");
    EXPECT_FALSE(downloader.download(tool, entry));
    EXPECT_EQ(mcd::testing::read_file(entry), "MZ-Inhalt");

    EXPECT_EQ(failure(downloader, site.url("/files/moved.exe")),
              "EXE-Weiterleitung außerhalb der gewählten Website wurde blockiert: " + foreign);
    EXPECT_EQ(failure(downloader, site.url("/files/page.exe")),
              "Der EXE-Link liefert nach Weiterleitung HTML statt einer Datei: " + site.url("/landing") +
                  " (Content-Type: text/html; charset=utf-8).");
    EXPECT_EQ(failure(downloader, site.url("/files/declared.exe")),
              "EXE-Download ist größer als die sichere Obergrenze von 650 MB.");
    EXPECT_EQ(failure(downloader, site.url("/files/stream.exe")),
              "EXE-Download überschreitet die sichere Obergrenze von 650 MB.");
    EXPECT_EQ(failure(downloader, site.url("/files/gone.exe")),
              "Der Server antwortete mit HTTP 404: " + site.url("/files/gone.exe"));
    other.stop();
    EXPECT_TRUE(other.requested().empty());
    // Only the one good entry is left: no partial files, nothing of the failed ones.
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(cache)) {
        names.push_back(item.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre(entry.filename().string(), entry.filename().string() + ".meta.json"));
}

TEST_F(LoopbackDownload, AStopEndsADownloadThatStalledAndLeavesNoPartialFile) {
    std::atomic<bool> release{false};
    LoopbackSite site([&release](httplib::Server& server) {
        server.Get("/files/stockt.exe", [&release](const httplib::Request&, httplib::Response& response) {
            // Some bytes, then nothing: the transfer is in the middle of the body when the stop comes.
            response.set_chunked_content_provider(
                "application/octet-stream", [&release](std::size_t offset, httplib::DataSink& sink) {
                    if (offset == 0) {
                        const std::string start(4096, 'M');
                        sink.write(start.data(), start.size());
                        return true;
                    }
                    for (int i = 0; i < 2000 && !release; ++i) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    }
                    return false;
                });
        });
    });
    WebsiteDownloadSettings settings;
    settings.cache_dir = cache;
    settings.chunk_bytes = 1024;
    settings.read_timeout_seconds = 30;
    WebsiteDownloader downloader(support::make_http_client(), settings, support::real_clock());
    const std::string url = site.url("/files/stockt.exe");
    const fs::path entry = _cache_path(cache, url);

    std::stop_source stop;
    std::string error;
    std::thread worker([&] {
        try {
            downloader.download(url, entry, stop.get_token());
        } catch (const VirusTotalError& failure) {
            error = failure.what();
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(fs::exists(cache_partial_path(entry)));  // the first bytes were written
    const auto stopped_at = std::chrono::steady_clock::now();
    stop.request_stop();
    worker.join();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - stopped_at;
    release = true;

    EXPECT_EQ(error, "Webseitenlauf wurde abgebrochen.");
    EXPECT_LT(took.count(), 5.0);
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(fs::exists(cache_partial_path(entry)));
    EXPECT_FALSE(fs::exists(cache_metadata_path(entry)));
}

}  // namespace
}  // namespace mcd::core
