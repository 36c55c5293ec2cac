#include "core/website_workflow/download.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <system_error>

#include "core/service/errors.h"
#include "core/service/models.h"
#include "core/setup/config.h"
#include "core/support/http.h"
#include "core/support/json_file.h"
#include "core/support/text.h"
#include "core/website_workflow/url_rules.h"

#include "core/single_file/hashing.h"

namespace mcd::core {

namespace fs = std::filesystem;

namespace {

constexpr const char* CANCELLED = "Webseitenlauf wurde abgebrochen.";

bool ends_with_exe(std::string_view name) {
    return name.size() >= 4 && support::to_lower_ascii(name.substr(name.size() - 4)) == ".exe";
}

std::optional<unsigned long long> content_length(const support::HttpHeaders& headers) {
    const auto value = support::find_header(headers, "Content-Length");
    if (!value) {
        return std::nullopt;
    }
    const std::string text = support::trim(*value);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::strtoull(text.c_str(), nullptr, 10);
}

// The partial file of one download: removed again unless the download completes.
class PartialFile {
  public:
    explicit PartialFile(fs::path path) : path_(std::move(path)) {}
    ~PartialFile() { discard(); }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    bool open() {
        out_.open(path_, std::ios::binary | std::ios::trunc);
        return out_.is_open();
    }
    bool is_open() const { return out_.is_open(); }
    bool write(std::string_view data) {
        out_.write(data.data(), static_cast<std::streamsize>(data.size()));
        return static_cast<bool>(out_);
    }
    bool close() {
        out_.close();
        return !out_.fail();
    }
    void discard() {
        if (out_.is_open()) {
            out_.close();
        }
        std::error_code ec;
        fs::remove(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
    std::ofstream out_;
};

}  // namespace

std::string _cache_key(std::string_view url) {
    return sha256_hex(url).substr(0, 16);
}

fs::path _cache_path(const fs::path& cache_dir, std::string_view url) {
    std::string name = safe_file_name(_extract_filename(url));
    if (!ends_with_exe(name)) {
        name += ".exe";
    }
    return cache_dir / support::utf8_to_path(_cache_key(url) + "-" + name);
}

WebsiteDownloader::WebsiteDownloader(std::shared_ptr<support::HttpClient> http,
                                     WebsiteDownloadSettings settings, support::Clock& clock)
    : http_(std::move(http)), settings_(std::move(settings)), clock_(clock) {}

std::unique_ptr<WebsiteDownloader::ScanFiles> WebsiteDownloader::begin_scan() {
    scanning_ = true;
    scan_files_.clear();
    notice_given_ = false;
    notice_.reset();
    return std::make_unique<ScanFiles>(*this);
}

void WebsiteDownloader::end_scan() {
    scanning_ = false;
    scan_files_.clear();
}

std::optional<std::string> WebsiteDownloader::take_notice() {
    std::optional<std::string> notice = std::move(notice_);
    notice_.reset();
    return notice;
}

void WebsiteDownloader::keep_for_scan(const fs::path& destination) {
    if (scanning_) {
        scan_files_.insert(destination);
    }
}

bool WebsiteDownloader::make_room(long long needed, long long previous, const fs::path& destination) {
    const long long limit = static_cast<long long>(settings_.cache_max_bytes);
    if (static_cast<long long>(cache_bytes_) - previous + needed <= limit) {
        return true;
    }
    // Larger than the whole limit: emptying the cache would not help.
    if (needed > limit) {
        return false;
    }
    std::vector<fs::path> keep(scan_files_.begin(), scan_files_.end());
    keep.push_back(destination);
    const auto stats =
        prune_website_cache(settings_.cache_dir, settings_.cache_max_age_days, settings_.cache_max_bytes,
                            static_cast<std::uint64_t>(std::max(0LL, needed - previous)), keep,
                            std::chrono::duration<double>(clock_.now().time_since_epoch()).count());
    cache_bytes_ = stats.bytes;
    const bool room = static_cast<long long>(cache_bytes_) - previous + needed <= limit;
    // The pruning removed all it may: what is left belongs to this scan.
    if (!room && !scan_files_.empty() && !notice_given_) {
        notice_given_ = true;
        notice_ = fmt::format(
            "Die Dateien dieses Webseitenlaufs füllen die Webseiten-Cachegrenze von {} bereits; sie "
            "werden "
            "bis zum Ende des Laufs nicht gelöscht, weitere Dateien können nicht geladen werden.",
            size_text(settings_.cache_max_bytes));
    }
    return room;
}

// One download: the request's callbacks and what they learn. A callback that refuses the transfer records
// the first reason as `failure`.
struct WebsiteDownloader::Transfer {
    WebsiteDownloader& owner;
    std::string url;
    fs::path destination;
    std::stop_token cancel;
    bool exists = false;
    long long previous = 0;  // bytes of the entry being replaced
    long long max_download = 0;
    std::string site;
    PartialFile part;
    std::optional<std::string> failure;
    bool cancelled = false;
    bool not_modified = false;
    std::string final_url;
    std::string etag;
    std::string last_modified;
    long long received = 0;
    std::string buffer;

    Transfer(WebsiteDownloader& downloader, std::string address, fs::path entry, std::stop_token stop)
        : owner(downloader),
          url(std::move(address)),
          destination(std::move(entry)),
          cancel(std::move(stop)),
          max_download(static_cast<long long>(downloader.settings_.max_download_bytes)),
          site(url_site(url)),
          part(cache_partial_path(destination)),
          final_url(url) {}

    bool fail(std::string message) {
        if (!failure) {
            failure = std::move(message);
        }
        return false;
    }

    // Another port of the same host is another site: a link must not reach a local service through it.
    bool stays_on_site(const std::string& address) const {
        return !site.empty() && url_site(address) == site;
    }

    bool cannot_write() {
        return fail(
            fmt::format("Die Datei {} kann nicht geschrieben werden.", support::path_to_utf8(part.path())));
    }

    bool take_chunk(std::string_view chunk) {
        if (cancel.stop_requested()) {
            cancelled = true;
            return false;
        }
        if (chunk.empty()) {
            return true;
        }
        received += static_cast<long long>(chunk.size());
        if (received > max_download) {
            return fail("EXE-Download überschreitet die sichere Obergrenze von 650 MB.");
        }
        if (!owner.make_room(received, previous, destination)) {
            return fail("Die eingestellte Webseiten-Cachegrenze wurde während des Downloads erreicht.");
        }
        if (!part.write(chunk)) {
            return cannot_write();
        }
        return true;
    }

    // Each hop is checked before it is followed, so no request ever leaves the host of the link.
    bool on_redirect(const std::string& next_url) {
        if (!stays_on_site(next_url)) {
            return fail("EXE-Weiterleitung außerhalb der gewählten Website wurde blockiert: " + next_url);
        }
        final_url = next_url;
        return true;
    }

    bool on_response_start(int status, const support::HttpHeaders& headers) {
        etag = support::find_header(headers, "ETag").value_or("");
        last_modified = support::find_header(headers, "Last-Modified").value_or("");
        if (status == 304 && exists) {
            not_modified = true;
            return false;
        }
        if (status >= 400) {
            return fail(fmt::format("Der Server antwortete mit HTTP {}: {}", status, final_url));
        }
        if (!stays_on_site(final_url)) {
            return fail("EXE-Weiterleitung außerhalb der gewählten Website wurde blockiert: " + final_url);
        }
        const std::string type =
            support::to_lower_ascii(support::find_header(headers, "Content-Type").value_or(""));
        if (type.find("text/html") != std::string::npos) {
            return fail(
                fmt::format("Der EXE-Link liefert nach Weiterleitung HTML statt einer Datei: {} "
                            "(Content-Type: {}).",
                            final_url, type));
        }
        const long long declared = static_cast<long long>(std::min<unsigned long long>(
            content_length(headers).value_or(0), static_cast<unsigned long long>(max_download) + 1));
        if (declared > max_download) {
            return fail("EXE-Download ist größer als die sichere Obergrenze von 650 MB.");
        }
        if (declared > 0 && !owner.make_room(declared, previous, destination)) {
            return fail("Die eingestellte Webseiten-Cachegrenze reicht für diese Datei nicht aus.");
        }
        if (!part.open()) {
            return cannot_write();
        }
        return true;
    }

    bool on_body(std::string_view data) {
        if (cancel.stop_requested()) {
            cancelled = true;
            return false;
        }
        // Stop a runaway body at once rather than at the end of the current chunk.
        if (received + static_cast<long long>(buffer.size() + data.size()) > max_download) {
            return fail("EXE-Download überschreitet die sichere Obergrenze von 650 MB.");
        }
        buffer.append(data);
        if (buffer.size() >= owner.settings_.chunk_bytes) {
            const bool ok = take_chunk(buffer);
            buffer.clear();
            return ok;
        }
        return true;
    }

    // Callbacks turn every exception into the transfer's failure: none may cross the transport.
    template <typename Callback>
    bool guarded(Callback&& callback) {
        try {
            return callback();
        } catch (const std::exception& error) {
            return fail(_safe_error(error));
        }
    }

    support::HttpRequest request(const support::Json& metadata) {
        support::HttpRequest request;
        request.method = "GET";
        request.url = url;
        if (exists) {
            // The stored validators go back into request headers: one with a control character (a stray
            // CR of a server, an edited file) is left out rather than sent, so it cannot start a header of
            // its own.
            const auto stored_text = [&metadata](const char* name) {
                const auto found = metadata.find(name);
                std::string text =
                    found != metadata.end() && found->is_string() ? found->get<std::string>() : std::string();
                const bool controls = std::any_of(text.begin(), text.end(), [](char c) {
                    const auto byte = static_cast<unsigned char>(c);
                    return (byte < 0x20 && c != '\t') || byte == 0x7F;
                });
                return controls ? std::string() : text;
            };
            if (const std::string stored_etag = stored_text("etag"); !stored_etag.empty()) {
                request.headers.emplace_back("If-None-Match", stored_etag);
            }
            if (const std::string modified = stored_text("last_modified"); !modified.empty()) {
                request.headers.emplace_back("If-Modified-Since", modified);
            }
        }
        request.connect_timeout_seconds = owner.settings_.connect_timeout_seconds;
        request.read_timeout_seconds = owner.settings_.read_timeout_seconds;
        request.follow_redirects = true;
        request.cancel = cancel;
        request.on_redirect = [this](const std::string& next_url, int) { return on_redirect(next_url); };
        request.on_response_start = [this](int status, const support::HttpHeaders& headers) {
            return guarded([&] { return on_response_start(status, headers); });
        };
        request.on_body = [this](std::string_view data) { return guarded([&] { return on_body(data); }); };
        return request;
    }

    // Raises the transfer's end as a VirusTotalError when it did not bring a whole file.
    void check_outcome(const support::HttpResponse& response) {
        if (cancelled || cancel.stop_requested()) {
            throw VirusTotalCancelled(CANCELLED);
        }
        if (failure) {
            throw VirusTotalError(*failure);
        }
        if (not_modified) {
            return;
        }
        if (!part.is_open()) {
            // The callbacks never saw a response (a transport that reports statuses only afterwards).
            throw VirusTotalError(
                fmt::format("Der Server antwortete mit HTTP {}: {}", response.status, final_url));
        }
        if (!take_chunk(buffer)) {
            if (cancelled) {
                throw VirusTotalCancelled(CANCELLED);
            }
            throw VirusTotalError(failure.value_or(CANCELLED));
        }
        if (response.stopped) {
            throw VirusTotalError(fmt::format("Der Download wurde vorzeitig beendet: {}", final_url));
        }
        if (!part.close()) {
            throw VirusTotalError(fmt::format("Die Datei {} kann nicht geschrieben werden.",
                                              support::path_to_utf8(part.path())));
        }
    }
};

bool WebsiteDownloader::download(const std::string& url, const fs::path& destination,
                                 std::stop_token cancel) {
    if (destination.has_parent_path()) {
        fs::create_directories(destination.parent_path());
    }
    const fs::path metadata_path = cache_metadata_path(destination);
    support::Json metadata = support::read_json_file(metadata_path).value_or(support::Json::object());
    if (!metadata.is_object()) {
        metadata = support::Json::object();
    }

    std::error_code ec;
    last_final_url_.clear();
    Transfer transfer(*this, url, destination, cancel);
    transfer.exists = fs::symlink_status(destination, ec).type() == fs::file_type::regular;
    const support::HttpRequest request = transfer.request(metadata);
    transfer.part.discard();
    transfer.previous = static_cast<long long>(transfer.exists ? fs::file_size(destination, ec) : 0);

    support::HttpResponse response;
    try {
        response = http_->send(request);
    } catch (const support::HttpError& error) {
        if (transfer.cancelled || cancel.stop_requested()) {
            throw VirusTotalCancelled(CANCELLED);
        }
        throw VirusTotalError(transfer.failure ? *transfer.failure : _safe_error(error));
    }
    transfer.check_outcome(response);
    last_final_url_ = transfer.final_url;
    const double now = std::chrono::duration<double>(clock_.now().time_since_epoch()).count();
    if (transfer.not_modified) {
        metadata["last_used_at"] = now;
        support::write_json_file(metadata_path, metadata);
        keep_for_scan(destination);
        return false;
    }
    fs::rename(transfer.part.path(), destination);
    keep_for_scan(destination);
    cache_bytes_ = static_cast<std::uint64_t>(
        std::max(0LL, static_cast<long long>(cache_bytes_) + transfer.received - transfer.previous));

    support::Json fresh = support::Json::object();
    fresh["url"] = url;
    fresh["etag"] = transfer.etag;
    fresh["last_modified"] = transfer.last_modified;
    fresh["downloaded_at"] = now;
    fresh["last_used_at"] = now;
    support::write_json_file(metadata_path, fresh);
    return true;
}

}  // namespace mcd::core
