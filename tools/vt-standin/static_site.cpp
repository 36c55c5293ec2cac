#include "static_site.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <locale>
#include <memory>
#include <sstream>
#include <vector>

#include <sys/stat.h>

namespace mcd::standin {
namespace {

struct FileFacts {
    std::uint64_t size = 0;
    std::time_t mtime = 0;
    long mtime_nsec = 0;
    bool directory = false;
};

bool stat_path(const std::filesystem::path& path, FileFacts& facts) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    facts.size = static_cast<std::uint64_t>(info.st_size);
    facts.mtime = info.st_mtim.tv_sec;
    facts.mtime_nsec = info.st_mtim.tv_nsec;
    facts.directory = S_ISDIR(info.st_mode);
    return S_ISDIR(info.st_mode) || S_ISREG(info.st_mode);
}

std::string http_date(std::time_t when) {
    std::tm parts{};
    gmtime_r(&when, &parts);
    std::array<char, 64> text{};
    const std::size_t length = std::strftime(text.data(), text.size(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return std::string(text.data(), length);
}

bool parse_http_date(const std::string& text, std::time_t& when) {
    std::tm parts{};
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> std::get_time(&parts, "%a, %d %b %Y %H:%M:%S");
    if (in.fail()) {
        return false;
    }
    when = timegm(&parts);
    return true;
}

std::string entity_tag(const FileFacts& facts) {
    std::ostringstream tag;
    tag << '"' << std::hex << facts.size << '-' << facts.mtime << '-' << facts.mtime_nsec << '"';
    return tag.str();
}

// Weak comparison, as If-None-Match asks for.
bool tag_listed(const std::string& header, const std::string& tag) {
    std::stringstream list(header);
    std::string item;
    while (std::getline(list, item, ',')) {
        const auto first = item.find_first_not_of(" \t");
        const auto last = item.find_last_not_of(" \t");
        if (first == std::string::npos) {
            continue;
        }
        std::string candidate = item.substr(first, last - first + 1);
        if (candidate == "*") {
            return true;
        }
        if (candidate.rfind("W/", 0) == 0) {
            candidate.erase(0, 2);
        }
        if (candidate == tag) {
            return true;
        }
    }
    return false;
}

std::string content_type_of(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (extension == ".html" || extension == ".htm") {
        return "text/html; charset=utf-8";
    }
    if (extension == ".txt") {
        return "text/plain; charset=utf-8";
    }
    if (extension == ".css") {
        return "text/css";
    }
    if (extension == ".js") {
        return "text/javascript";
    }
    if (extension == ".json") {
        return "application/json";
    }
    if (extension == ".png") {
        return "image/png";
    }
    if (extension == ".svg") {
        return "image/svg+xml";
    }
    return "application/octet-stream";
}

void not_found(httplib::Response& response) {
    response.status = 404;
    response.set_content("<html><body>Not found</body></html>\n", "text/html; charset=utf-8");
}

}  // namespace

StaticSite::StaticSite(std::filesystem::path root) : root_(std::move(root)) {}

void StaticSite::serve(const httplib::Request& request, httplib::Response& response,
                       const std::string& relative) const {
    // Only plain names below the root; no way out of it.
    std::filesystem::path target = root_;
    std::stringstream segments(relative);
    std::string segment;
    while (std::getline(segments, segment, '/')) {
        if (segment.empty() || segment == ".") {
            continue;
        }
        if (segment == ".." || segment.find('\0') != std::string::npos) {
            not_found(response);
            return;
        }
        target /= segment;
    }
    FileFacts facts;
    if (!stat_path(target, facts)) {
        not_found(response);
        return;
    }
    if (facts.directory) {
        if (relative.empty() || relative.back() != '/') {
            response.status = 301;
            response.set_header("Location", "/site" + relative + "/");
            return;
        }
        target /= "index.html";
        if (!stat_path(target, facts) || facts.directory) {
            not_found(response);
            return;
        }
    }

    const std::string tag = entity_tag(facts);
    response.set_header("ETag", tag);
    response.set_header("Last-Modified", http_date(facts.mtime));
    bool unchanged = false;
    if (request.has_header("If-None-Match")) {
        unchanged = tag_listed(request.get_header_value("If-None-Match"), tag);
    } else if (request.has_header("If-Modified-Since")) {
        std::time_t since = 0;
        unchanged =
            parse_http_date(request.get_header_value("If-Modified-Since"), since) && facts.mtime <= since;
    }
    if (unchanged) {
        response.status = 304;
        return;
    }

    auto file = std::make_shared<std::ifstream>(target, std::ios::binary);
    if (!*file) {
        not_found(response);
        return;
    }
    response.status = 200;
    // Streamed in pieces, so large downloads need no memory of their size.
    response.set_content_provider(static_cast<std::size_t>(facts.size), content_type_of(target),
                                  [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                      std::vector<char> buffer(std::min<std::size_t>(length, 65536));
                                      file->seekg(static_cast<std::streamoff>(offset));
                                      file->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                                      const auto got = static_cast<std::size_t>(file->gcount());
                                      if (got == 0) {
                                          return false;
                                      }
                                      return sink.write(buffer.data(), got);
                                  });
}

}  // namespace mcd::standin
