#include "core/website_workflow/download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "core/service/errors.h"
#include "core/support/json_file.h"
#include "core/support/text.h"
#include "core/support/time_text.h"
#include "support/test_support.h"
#include "unit/core/website_workflow/fake_http.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;
using mcd::testing::FakeHttpClient;
using mcd::testing::FakeRoute;
using mcd::testing::read_file;
using mcd::testing::write_file;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* URL = "https://h/dl/tool.exe";

class WebsiteDownload : public ::testing::Test {
  protected:
    mcd::testing::TempDir temp;
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    // Real time (whole seconds): pruning compares metadata times with the real clock.
    const long long start = support::to_unix_seconds(std::chrono::system_clock::now());
    support::VirtualClock clock{support::from_unix_seconds(start)};
    fs::path cache = temp / "cache";
    fs::path entry = _cache_path(cache, URL);

    WebsiteDownloader downloader(WebsiteDownloadSettings settings = {}) {
        settings.cache_dir = cache;
        return WebsiteDownloader(http, settings, clock);
    }

    // The error text of a download that must fail.
    std::string failure(WebsiteDownloader& d, const std::string& url, std::stop_token cancel = {}) {
        try {
            d.download(url, _cache_path(cache, url), cancel);
        } catch (const VirusTotalError& error) {
            return error.what();
        }
        ADD_FAILURE() << "download did not fail";
        return {};
    }

    std::set<std::string> cache_files() const {
        std::set<std::string> names;
        if (fs::exists(cache)) {
            for (const auto& item : fs::directory_iterator(cache)) {
                names.insert(item.path().filename().string());
            }
        }
        return names;
    }

    void seed_entry(const std::string& content) {
        write_file(entry, content);
        support::Json meta = support::Json::object();
        meta["url"] = URL;
        meta["etag"] = "\"old\"";
        meta["last_modified"] = "";
        meta["downloaded_at"] = 1.0;
        meta["last_used_at"] = 2.0;
        support::write_json_file(cache_metadata_path(entry), meta);
    }
};

TEST_F(WebsiteDownload, StoresTheFileAndAsksConditionallyNextTime) {
    http->route(URL, [](const mcd::testing::RecordedRequest& request) {
        if (support::find_header(request.headers, "If-None-Match") == "\"v1\"") {
            FakeRoute unchanged;
            unchanged.status = 304;
            return unchanged;
        }
        return FakeRoute::file("MZ tool v1",
                               {{"ETag", "\"v1\""}, {"Last-Modified", "Tue, 14 Nov 2023 22:13:20 GMT"}});
    });
    auto d = downloader();
    EXPECT_TRUE(d.download(URL, entry));
    EXPECT_EQ(read_file(entry), "MZ tool v1");
    EXPECT_EQ(d.cache_bytes(), 10u);
    const auto meta = support::read_json_file(cache_metadata_path(entry)).value();
    const std::string when = std::to_string(start) + ".0";
    EXPECT_EQ(
        meta.dump(),
        R"({"url":"https://h/dl/tool.exe","etag":"\"v1\"","last_modified":"Tue, 14 Nov 2023 22:13:20 GMT",)"
        R"("downloaded_at":)" +
            when + R"(,"last_used_at":)" + when + "}");
    EXPECT_EQ(read_file(cache_metadata_path(entry)).back(), '\n');

    clock.advance(3600);
    EXPECT_FALSE(d.download(URL, entry));
    const auto second = http->requests().back();
    EXPECT_EQ(support::find_header(second.headers, "If-None-Match"), "\"v1\"");
    EXPECT_EQ(support::find_header(second.headers, "If-Modified-Since"), "Tue, 14 Nov 2023 22:13:20 GMT");
    const auto touched = support::read_json_file(cache_metadata_path(entry)).value();
    EXPECT_EQ(touched["downloaded_at"], static_cast<double>(start));
    EXPECT_EQ(touched["last_used_at"], static_cast<double>(start + 3600));
    EXPECT_EQ(cache_files(),
              (std::set<std::string>{entry.filename().string(), entry.filename().string() + ".meta.json"}));
}

TEST_F(WebsiteDownload, ChangedFileReplacesTheEntry) {
    seed_entry("old content, longer");
    http->route(URL, FakeRoute::file("new"));
    auto d = downloader();
    d.set_cache_bytes(19);
    EXPECT_TRUE(d.download(URL, entry));
    EXPECT_EQ(support::find_header(http->requests().back().headers, "If-None-Match"), "\"old\"");
    EXPECT_FALSE(support::find_header(http->requests().back().headers, "If-Modified-Since").has_value());
    EXPECT_EQ(read_file(entry), "new");
    EXPECT_EQ(d.cache_bytes(), 3u);
}

TEST_F(WebsiteDownload, RedirectsStayOnTheHostOfTheLink) {
    http->route(URL, FakeRoute::redirect("https://h/mirror/tool.exe"));
    http->route("https://h/mirror/tool.exe", FakeRoute::redirect("https://cdn.example/tool.exe", 301));
    http->route("https://h/page.exe", FakeRoute::redirect("/landing.html"));
    FakeRoute landing = FakeRoute::html("<html></html>");
    landing.headers = {{"Content-Type", "Text/HTML; Charset=UTF-8"}};
    http->route("https://h/landing.html", landing);
    http->route("https://h/ftp.exe", FakeRoute::redirect("ftp://h/tool.exe"));
    auto d = downloader();

    EXPECT_EQ(
        failure(d, URL),
        "EXE-Weiterleitung außerhalb der gewählten Website wurde blockiert: https://cdn.example/tool.exe");
    EXPECT_EQ(http->count("https://cdn.example/tool.exe"), 0u);
    EXPECT_EQ(failure(d, "https://h/page.exe"),
              "Der EXE-Link liefert nach Weiterleitung HTML statt einer Datei: https://h/landing.html "
              "(Content-Type: "
              "text/html; charset=utf-8).");
    EXPECT_EQ(failure(d, "https://h/ftp.exe"),
              "EXE-Weiterleitung außerhalb der gewählten Website wurde blockiert: ftp://h/tool.exe");
    EXPECT_TRUE(cache_files().empty());
}

TEST_F(WebsiteDownload, SizeCapsOnDeclaredAndReceivedLength) {
    WebsiteDownloadSettings settings;
    settings.max_download_bytes = 1000;
    settings.chunk_bytes = 256;
    auto d = downloader(settings);
    http->route("https://h/declared.exe", FakeRoute::file(std::string(1001, 'a')));
    http->route("https://h/exact.exe", FakeRoute::file(std::string(1000, 'a')));
    FakeRoute endless;
    endless.headers = {{"Content-Type", "application/octet-stream"}};
    endless.generated_bytes = 100000;
    http->route(URL, endless);

    EXPECT_EQ(failure(d, "https://h/declared.exe"),
              "EXE-Download ist größer als die sichere Obergrenze von 650 MB.");
    EXPECT_TRUE(cache_files().empty());
    EXPECT_TRUE(d.download("https://h/exact.exe", _cache_path(cache, "https://h/exact.exe")));

    // Without a declared length the body is stopped while it arrives; the old entry stays.
    seed_entry("previous");
    EXPECT_EQ(failure(d, URL), "EXE-Download überschreitet die sichere Obergrenze von 650 MB.");
    EXPECT_EQ(read_file(entry), "previous");
    EXPECT_THAT(read_file(cache_metadata_path(entry)), HasSubstr(R"(\"old\")"));
    EXPECT_FALSE(fs::exists(cache_partial_path(entry)));
}

TEST_F(WebsiteDownload, HttpErrorsAndTransportFailures) {
    http->route("https://h/broken.exe", FakeRoute::broken(support::HttpError::Kind::connect));
    auto d = downloader();
    EXPECT_EQ(failure(d, "https://h/missing.exe"),
              "Der Server antwortete mit HTTP 404: https://h/missing.exe");
    EXPECT_EQ(failure(d, "https://h/broken.exe"), "Zeitüberschreitung beim Lesen der Antwort. (Testserver)");
    EXPECT_TRUE(cache_files().empty());
}

TEST_F(WebsiteDownload, CacheLimitPrunesOthersAndRefusesWhatCannotFit) {
    WebsiteDownloadSettings settings;
    settings.cache_max_bytes = 1000;
    settings.chunk_bytes = 100;
    auto d = downloader(settings);
    const auto add_cached = [this](const std::string& url, std::size_t size, double used_at) {
        const fs::path path = _cache_path(cache, url);
        write_file(path, std::string(size, 'c'));
        support::Json meta = support::Json::object();
        meta["url"] = url;
        meta["last_used_at"] = used_at;
        support::write_json_file(cache_metadata_path(path), meta);
        return path;
    };
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const fs::path oldest = add_cached("https://h/a.exe", 400, now - 300);
    const fs::path newest = add_cached("https://h/b.exe", 400, now - 100);
    d.set_cache_bytes(800);

    // Declared: 800 + 500 > 1000, so the least recently used entry makes room.
    http->route(URL, FakeRoute::file(std::string(500, 'n')));
    EXPECT_TRUE(d.download(URL, entry));
    EXPECT_FALSE(fs::exists(oldest));
    EXPECT_TRUE(fs::exists(newest));
    EXPECT_EQ(d.cache_bytes(), 900u);

    // Undeclared: room is made chunk by chunk; the old size of the entry being replaced is not counted.
    FakeRoute growing;
    growing.headers = {{"Content-Type", "application/octet-stream"}};
    growing.generated_bytes = 650;
    http->route(URL, growing);
    EXPECT_TRUE(d.download(URL, entry));
    EXPECT_FALSE(fs::exists(newest));
    EXPECT_EQ(fs::file_size(entry), 650u);
    EXPECT_EQ(d.cache_bytes(), 650u);

    // More than the whole limit: refused without emptying the cache first.
    http->route("https://h/huge.exe", FakeRoute::file(std::string(1200, 'h')));
    EXPECT_EQ(failure(d, "https://h/huge.exe"),
              "Die eingestellte Webseiten-Cachegrenze reicht für diese Datei nicht aus.");
    EXPECT_TRUE(fs::exists(entry));
    growing.generated_bytes = 1200;
    http->route("https://h/huge2.exe", growing);
    EXPECT_EQ(failure(d, "https://h/huge2.exe"),
              "Die eingestellte Webseiten-Cachegrenze wurde während des Downloads erreicht.");
    for (const std::string& name : cache_files()) {
        EXPECT_EQ(name.find("huge"), std::string::npos) << name;
    }
}

TEST_F(WebsiteDownload, FilesOfTheRunningScanAreNeverPrunedForSpace) {
    WebsiteDownloadSettings settings;
    settings.cache_max_bytes = 1000;
    auto d = downloader(settings);
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // An entry of an earlier scan, used more recently than anything this scan will touch by its times.
    const fs::path earlier = _cache_path(cache, "https://h/earlier.exe");
    write_file(earlier, std::string(300, 'e'));
    support::Json meta = support::Json::object();
    meta["url"] = "https://h/earlier.exe";
    meta["last_used_at"] = now + 3600;
    support::write_json_file(cache_metadata_path(earlier), meta);
    // An unchanged entry that this scan confirms (304) but does not download; its times are the oldest.
    seed_entry(std::string(300, 'u'));
    FakeRoute unchanged;
    unchanged.status = 304;
    http->route(URL, unchanged);
    d.set_cache_bytes(600);
    for (const char* name : {"a", "b", "c", "d"}) {
        http->route(std::string("https://h/") + name + ".exe", FakeRoute::file(std::string(300, name[0])));
    }
    const auto path = [this](const char* name) {
        return _cache_path(cache, std::string("https://h/") + name + ".exe");
    };

    {
        const auto scan = d.begin_scan();
        EXPECT_FALSE(d.download(URL, entry));
        // 600 + 300 fits; then the earlier scan's entry has to go although it was used last, never the
        // scan's own confirmed entry.
        clock.advance(10);
        EXPECT_TRUE(d.download("https://h/a.exe", path("a")));
        clock.advance(10);
        EXPECT_TRUE(d.download("https://h/b.exe", path("b")));
        EXPECT_FALSE(fs::exists(earlier));
        EXPECT_TRUE(fs::exists(entry));
        EXPECT_FALSE(d.take_notice().has_value());
        // Only the scan's own files are left and they fill the limit: refused, and said once.
        EXPECT_EQ(failure(d, "https://h/c.exe"),
                  "Die eingestellte Webseiten-Cachegrenze reicht für diese Datei nicht aus.");
        EXPECT_EQ(
            d.take_notice(),
            "Die Dateien dieses Webseitenlaufs füllen die Webseiten-Cachegrenze von 1000 B bereits; sie "
            "werden bis zum Ende des Laufs nicht gelöscht, weitere Dateien können nicht geladen werden.");
        EXPECT_EQ(failure(d, "https://h/d.exe"),
                  "Die eingestellte Webseiten-Cachegrenze reicht für diese Datei nicht aus.");
        EXPECT_FALSE(d.take_notice().has_value());
        for (const fs::path& kept : {entry, path("a"), path("b")}) {
            EXPECT_TRUE(fs::exists(kept)) << kept;
        }
    }
    // The next scan may make room from the files of the last one, least recently used first.
    const auto next = d.begin_scan();
    EXPECT_TRUE(d.download("https://h/c.exe", path("c")));
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_TRUE(fs::exists(path("c")));
    EXPECT_FALSE(d.take_notice().has_value());
}

TEST_F(WebsiteDownload, CancellationLeavesTheEntryAsItWas) {
    seed_entry("cached");
    FakeRoute changed;
    changed.headers = {{"Content-Type", "application/octet-stream"}};
    changed.generated_bytes = 10u * 1024u * 1024u;
    http->route(URL, changed);
    std::stop_source stop;
    http->after_piece = [&stop](const std::string&, std::uint64_t) { stop.request_stop(); };
    auto d = downloader();
    EXPECT_EQ(failure(d, URL, stop.get_token()), "Webseitenlauf wurde abgebrochen.");
    EXPECT_EQ(read_file(entry), "cached");
    EXPECT_FALSE(fs::exists(cache_partial_path(entry)));
}

TEST_F(WebsiteDownload, StoredValidatorsWithControlCharactersAreNotSent) {
    // A server may end a validator with a stray CR; it must not reach the next request's header.
    http->route(URL,
                FakeRoute::file("first", {{"ETag", "\"v1\"\rX-Injected: 1"}, {"Last-Modified", "Tue\n"}}));
    auto d = downloader();
    EXPECT_TRUE(d.download(URL, entry));
    http->route(URL, FakeRoute::file("second"));
    EXPECT_TRUE(d.download(URL, entry));
    EXPECT_FALSE(support::find_header(http->requests().back().headers, "If-None-Match").has_value());
    EXPECT_FALSE(support::find_header(http->requests().back().headers, "If-Modified-Since").has_value());
    EXPECT_EQ(read_file(entry), "second");
}

TEST_F(WebsiteDownload, DamagedMetadataMeansUnconditionalRequest) {
    write_file(entry, "cached");
    write_file(cache_metadata_path(entry), "{ nicht json");
    http->route(URL, FakeRoute::file("fresh", {{"ETag", "\"e\""}}));
    auto d = downloader();
    EXPECT_TRUE(d.download(URL, entry));
    EXPECT_TRUE(http->requests().back().headers.empty());
    EXPECT_EQ(read_file(entry), "fresh");
    EXPECT_EQ(support::read_json_file(cache_metadata_path(entry)).value()["etag"], "\"e\"");
}

}  // namespace
}  // namespace mcd::core
