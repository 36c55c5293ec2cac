// Link discovery over 220 local pages: pages per second and CPU time per page, once over HTTPS against
// the service stand-in's static site (real transport) and once from memory (HTML work only), with
// `wget --recursive` over the same site as the reference.
// Before that, hostile pages just under the 10 MiB page cap (deep nesting, a text that defeats a naive
// reference search, a hundred thousand links) against an ordinary page of the same size, each read as
// one crawled page; and, for comparison, the parser's full tree on ordinary and on nested markup.
//
//   bench_crawl [path of vt-standin]   (default: the stand-in built beside this program)

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gumbo.h>

#include <functional>

#include "core/support/http.h"
#include "core/website_workflow/link_discovery.h"
#include "platform/environment.h"
#include "unit/core/website_workflow/fake_http.h"
#include "vt-standin/standin_process.h"

namespace fs = std::filesystem;

namespace {

constexpr int PAGES = 220;

// The first page is the site's index; the others lie in twelve sections below it.
std::string page_name(int index) {
    if (index == 0) {
        return "index.html";
    }
    char name[32];
    std::snprintf(name, sizeof name, "section%02d/page%03d.html", index % 12, index);
    return name;
}

// A page of about 14 KB: navigation, text, a table of downloads and a script, like a vendor's download
// pages; each links on to the next two pages, so breadth-first reading reaches all of them.
std::string page_text(int index) {
    std::string html =
        "<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>Seite " +
        std::to_string(index) +
        "</title><link rel=\"stylesheet\" href=\"/site/style.css\"><script src=\"/site/app.js\">"
        "</script></head><body><nav>";
    for (int n = 1; n <= 12; ++n) {
        html += "<a href=\"/site/" + page_name(n) + "\">Bereich " + std::to_string(n) + "</a> ";
    }
    html += "</nav><main><h1>Downloads &amp; Hinweise</h1>";
    for (int p = 0; p < 40; ++p) {
        html += "<p>Absatz " + std::to_string(p) +
                ": Diese Software wird regelmäßig aktualisiert; Änderungen stehen im Verlauf. "
                "<img src=\"/site/img/icon" +
                std::to_string(p % 7) + ".png\" alt=\"\"></p>";
    }
    html += "<table>";
    for (int d = 0; d < 6; ++d) {
        html += "<tr><td><a href=\"/site/files/tool" + std::to_string((index * 3 + d) % 50) +
                ".exe\">Werkzeug</a></td><td><a href=\"/site/get.php?id=" + std::to_string(d) +
                "&amp;download=1\">Direkt</a></td></tr>";
    }
    html += "</table>";
    for (int next : {2 * index + 1, 2 * index + 2}) {
        if (next < PAGES) {
            html += "<a href=\"/site/" + page_name(next) + "\">weiter</a> ";
        }
    }
    html += "</main><script>var mirror = '../files/mirror" + std::to_string(index % 9) +
            ".exe'; function go(){ location.href = mirror; }</script></body></html>\n";
    return html;
}

// A fresh folder for the site and the stand-in's files, removed at the end.
class ScratchFolder {
  public:
    ScratchFolder() {
        path_ = fs::temp_directory_path() / ("mcd-bench-crawl-" + std::to_string(::getpid()));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    fs::path operator/(const std::string& name) const { return path_ / name; }

  private:
    fs::path path_;
};

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

struct Usage {
    double wall = 0;
    double cpu = 0;
};

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

template <typename Work>
Usage measure(Work&& work) {
    const auto wall_start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_seconds();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count(),
            cpu_seconds() - cpu_start};
}

void print(const char* label, const Usage& usage, std::size_t links, std::size_t pages) {
    const auto count = static_cast<double>(pages);
    std::printf("%-34s %7.1f Seiten/s  %6.2f ms CPU/Seite  (%zu Seiten in %.3f s, %zu EXE-Links)\n", label,
                count / usage.wall, usage.cpu * 1000.0 / count, pages, usage.wall, links);
}

constexpr std::size_t HOSTILE_BYTES = 10u * 1024u * 1024u - 4096u;

// `unit(i)` repeated until the page is just under the cap, then `tail`.
std::string fill(const std::function<std::string(std::size_t)>& unit, const std::string& tail = "") {
    std::string html;
    html.reserve(HOSTILE_BYTES + 4096);
    for (std::size_t i = 0;; ++i) {
        std::string next = unit(i);
        if (html.size() + next.size() + tail.size() > HOSTILE_BYTES) {
            break;
        }
        html += next;
    }
    return html + tail;
}

// One page read as the crawl reads it: fetched (from memory), decoded, links extracted and judged.
Usage crawl_one_page(const std::string& html, std::size_t& found) {
    mcd::testing::FakeHttpClient memory;
    memory.route("https://bench.local/site", mcd::testing::FakeRoute::html(html));
    mcd::core::LinkDiscoveryOptions options;
    options.max_pages = 1;
    std::vector<std::string> links;
    const Usage usage =
        measure([&] { links = mcd::core::discover_exe_links(memory, "https://bench.local/site", options); });
    found = links.size();
    return usage;
}

Usage full_tree_parse(const std::string& html) {
    return measure([&] {
        GumboOutput* output = gumbo_parse(html.c_str());
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    });
}

void hostile_pages() {
    const std::string deep_link = "<a href=\"/site/deep/tool.exe\">x</a>";
    struct Page {
        const char* label;
        std::string html;
    };
    std::vector<Page> pages;
    pages.push_back({"gewöhnliche Seiten (Referenz)",
                     fill([](std::size_t i) { return page_text(static_cast<int>(i % PAGES)); })});
    pages.push_back(
        {"verschachtelte <span>", fill([](std::size_t) { return std::string("<span>"); }, deep_link)});
    pages.push_back(
        {"verschachtelte <div>", fill([](std::size_t) { return std::string("<div>"); }, deep_link)});
    pages.push_back({"verschachtelte <table><tr><td>",
                     fill([](std::size_t) { return std::string("<table><tr><td>"); }, deep_link)});
    pages.push_back(
        {"verschachtelte <b><p>", fill([](std::size_t) { return std::string("<b><p>"); }, deep_link)});
    pages.push_back(
        {"\"!/!/!/…\" vor einem .exe", fill([](std::size_t) { return std::string("!/"); }, " /site/a.exe")});
    pages.push_back({"verschachtelte <div><a href=…> (je neu)", fill([](std::size_t i) {
                         return "<div><a href=\"p" + std::to_string(i) + ".html\">";
                     })});
    std::printf("Feindselige Seiten, je %.1f MiB, als eine gecrawlte Seite gelesen (CPU- und Wanduhrzeit):\n",
                static_cast<double>(HOSTILE_BYTES) / 1048576.0);
    double reference = 0;
    for (const Page& page : pages) {
        std::size_t found = 0;
        const Usage usage = crawl_one_page(page.html, found);
        if (reference == 0) {
            reference = usage.cpu;
        }
        std::printf("  %-42s %7.3f s CPU %7.3f s  (%.2f × Referenz, %zu EXE-Links)\n", page.label, usage.cpu,
                    usage.wall, usage.cpu / reference, found);
    }
    std::printf("Zum Vergleich der volle Baum des HTML-Parsers (wie bisher gelesen):\n");
    const Usage ordinary = full_tree_parse(pages.front().html);
    std::printf("  %-42s %7.3f s CPU %7.3f s\n", "gewöhnliche Seiten (10 MiB)", ordinary.cpu, ordinary.wall);
    for (const std::size_t depth : {5000u, 10000u, 20000u}) {
        std::string nested;
        for (std::size_t i = 0; i < depth; ++i) {
            nested += "<div>";
        }
        const Usage usage = full_tree_parse(nested);
        std::printf("  %6zu verschachtelte <div> (%3zu KB)          %7.3f s CPU %7.3f s\n", depth,
                    nested.size() / 1024, usage.cpu, usage.wall);
    }
}

}  // namespace

int main(int argc, char** argv) {
    fs::path standin = argc > 1 ? fs::path(argv[1])
                                : mcd::platform::executable_path().parent_path().parent_path() / "tools" /
                                      "vt-standin" / "vt-standin";
    hostile_pages();
    ScratchFolder temp;
    const fs::path site = temp / "site";
    std::size_t bytes = 0;
    for (int i = 0; i < PAGES; ++i) {
        const std::string text = page_text(i);
        bytes += text.size();
        write_file(site / page_name(i), text);
    }
    std::printf("Webseite: %d Seiten, %.1f KB im Mittel\n", PAGES,
                static_cast<double>(bytes) / PAGES / 1024.0);

    // From memory: only the HTML work (tokenizing, references, URL rules, queue).
    auto memory = std::make_shared<mcd::testing::FakeHttpClient>();
    for (int i = 0; i < PAGES; ++i) {
        memory->route("https://bench.local/site/" + page_name(i),
                      mcd::testing::FakeRoute::html(page_text(i)));
    }
    std::vector<std::string> found;
    mcd::core::LinkDiscoveryOptions options;
    options.max_pages = PAGES;
    const Usage in_memory = measure([&] {
        found = mcd::core::discover_exe_links(*memory, "https://bench.local/site/" + page_name(0), options);
    });
    print("Aus dem Speicher (nur HTML-Arbeit):", in_memory, found.size(), memory->requests().size());

    if (!fs::exists(standin)) {
        std::printf("vt-standin nicht gefunden (%s): HTTPS-Messung und Vergleich entfallen.\n",
                    standin.c_str());
        return 0;
    }
    mcd::testing::StandinProcess server(standin, temp / "standin",
                                        mcd::testing::StandinOptions().with_site(site));
    mcd::support::HttpClientOptions http_options;
    http_options.ca_bundle = server.ca_path();
    auto http = mcd::support::make_http_client(http_options);
    const std::string start = server.site_url() + "/" + page_name(0);
    const Usage real = measure([&] { found = mcd::core::discover_exe_links(*http, start, options); });
    print("HTTPS über 127.0.0.1 (vt-standin):", real, found.size(), PAGES);

    // Reference: wget reading the same pages recursively (executables refused, nothing kept).
    const std::string command =
        "wget -q -e robots=off -r -l inf -np -nd --delete-after -R '*.exe,*.png,*.css,*.js,*.php' "
        "--ca-certificate='" +
        server.ca_path().string() + "' -P '" + (temp / "wget").string() + "' '" + start + "' >/dev/null 2>&1";
    const auto wget_start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double wget_wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wget_start).count();
    std::size_t pages_read = 0;
    for (const auto& request : server.requests()) {
        if (request.value("path", std::string()).find(".html") != std::string::npos) {
            ++pages_read;
        }
    }
    pages_read -= PAGES;  // our own crawl came first
    std::printf("wget --recursive (Referenz):        %7.1f Seiten/s  (%zu Seiten in %.3f s, Status %d)\n",
                static_cast<double>(pages_read) / wget_wall, pages_read, wget_wall, status);
    std::printf("Verhältnis Seiten/s Merlicon-Desk : wget = %.2f\n",
                (PAGES / real.wall) / (static_cast<double>(pages_read) / wget_wall));
    return 0;
}
