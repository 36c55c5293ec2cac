#include "core/vt_report_cache.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/config.h"
#include "core/support/json_file.h"
#include "core/support/time_text.h"

namespace mcd::core {

namespace fs = std::filesystem;
using support::Json;

namespace {

// What tells one version of the file from another without reading it.
struct FileStamp {
    std::uintmax_t device = 0;
    std::uintmax_t inode = 0;
    std::intmax_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stamp_of(const fs::path& path) {
#ifdef _WIN32
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) {
        return std::nullopt;
    }
    const auto modified = fs::last_write_time(path, ec);
    if (ec) {
        return std::nullopt;
    }
    FileStamp stamp;
    stamp.size = static_cast<std::intmax_t>(size);
    stamp.modified_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
    return stamp;
#else
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    FileStamp stamp;
    stamp.device = static_cast<std::uintmax_t>(info.st_dev);
    stamp.inode = static_cast<std::uintmax_t>(info.st_ino);
    stamp.size = static_cast<std::intmax_t>(info.st_size);
    stamp.modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changed_ns = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return stamp;
#endif
}

using Index = std::unordered_map<std::string, std::size_t>;

Json& member_at(Json& object, std::size_t position) {
    auto& members = object.get_ref<Json::object_t&>();
    return (members.begin() + static_cast<std::ptrdiff_t>(position))->second;
}

// Builds the document from parser events, keeping member order. ordered_json looks names up one by one,
// which makes the standard parser quadratic in the number of members; the top-level object, whose
// members are the cache's thousands of entries, gets a hash index instead. A repeated name keeps its
// first place and takes the last value, as with the standard parser.
class CacheDocumentBuilder final : public nlohmann::json_sax<Json> {
  public:
    Json root;
    Index index;  // position of each top-level member

    bool null() override { return add(Json(nullptr)) != nullptr; }
    bool boolean(bool value) override { return add(Json(value)) != nullptr; }
    bool number_integer(number_integer_t value) override { return add(Json(value)) != nullptr; }
    bool number_unsigned(number_unsigned_t value) override { return add(Json(value)) != nullptr; }
    bool number_float(number_float_t value, const string_t&) override { return add(Json(value)) != nullptr; }
    bool string(string_t& value) override { return add(Json(std::move(value))) != nullptr; }
    bool binary(binary_t& value) override { return add(Json::binary(std::move(value))) != nullptr; }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool key(string_t& name) override {
        key_ = std::move(name);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    Json* add(Json value) {
        if (open_.empty()) {
            root = std::move(value);
            return &root;
        }
        Json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        if (&parent == &root) {
            auto& members = parent.get_ref<Json::object_t&>();
            const auto [found, added] = index.try_emplace(key_, members.size());
            if (!added) {
                Json& slot = member_at(parent, found->second);
                slot = std::move(value);
                return &slot;
            }
            members.emplace_back(key_, std::move(value));
            return &members.back().second;
        }
        Json& slot = parent[key_];
        slot = std::move(value);
        return &slot;
    }
    bool open(Json container) {
        open_.push_back(add(std::move(container)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    std::vector<Json*> open_;  // the containers not closed yet; only the last one grows
    std::string key_;
};

}  // namespace

struct VirusTotalReportCache::State {
    Json entries = Json::object();
    Index index;                     // SHA-256 to the position of its entry in `entries`
    std::optional<FileStamp> stamp;  // of the file the entries were read from; none: read again
    bool loaded = false;

    void load(const fs::path& path) {
        entries = Json::object();
        index.clear();
        const auto text = support::read_text_file(path);
        if (!text) {
            return;
        }
        CacheDocumentBuilder builder;
        if (Json::sax_parse(*text, &builder) && builder.root.is_object()) {
            entries = std::move(builder.root);
            index = std::move(builder.index);
        }
    }

    const Json* find(const std::string& sha256) {
        const auto found = index.find(sha256);
        return found == index.end() ? nullptr : &member_at(entries, found->second);
    }

    void set(const std::string& sha256, Json entry) {
        if (const auto found = index.find(sha256); found != index.end()) {
            member_at(entries, found->second) = std::move(entry);
            return;
        }
        auto& members = entries.get_ref<Json::object_t&>();
        index.emplace(sha256, members.size());
        members.emplace_back(sha256, std::move(entry));
    }
};

VirusTotalReportCache::VirusTotalReportCache(fs::path path, support::Clock* clock)
    : path_(path.empty() ? data_dir() / "vt-report-cache.json" : std::move(path)),
      clock_(clock != nullptr ? clock : &support::real_clock()),
      state_(std::make_unique<State>()) {
    if (path_.has_parent_path()) {
        fs::create_directories(path_.parent_path());
    }
}

VirusTotalReportCache::~VirusTotalReportCache() = default;
VirusTotalReportCache::VirusTotalReportCache(VirusTotalReportCache&&) noexcept = default;
VirusTotalReportCache& VirusTotalReportCache::operator=(VirusTotalReportCache&&) noexcept = default;

VirusTotalReportCache::VirusTotalReportCache(const VirusTotalReportCache& other)
    : path_(other.path_), clock_(other.clock_), state_(std::make_unique<State>(*other.state_)) {}

VirusTotalReportCache& VirusTotalReportCache::operator=(const VirusTotalReportCache& other) {
    if (this != &other) {
        path_ = other.path_;
        clock_ = other.clock_;
        state_ = std::make_unique<State>(*other.state_);
    }
    return *this;
}

const Json& VirusTotalReportCache::_current() {
    if (!state_) {
        state_ = std::make_unique<State>();  // moved from: starts over from the file
    }
    const auto stamp = stamp_of(path_);
    if (state_->loaded && stamp && state_->stamp == stamp) {
        return state_->entries;
    }
    state_->load(path_);
    // A file that changed while it was read is read again next time.
    const auto after = stamp_of(path_);
    state_->stamp = after == stamp ? stamp : std::nullopt;
    state_->loaded = true;
    return state_->entries;
}

Json VirusTotalReportCache::_read() {
    return _current();
}

std::optional<CachedVirusTotalReport> VirusTotalReportCache::get(const std::string& sha256) {
    _current();
    const Json* found = state_->find(sha256);
    if (found == nullptr || !found->is_object()) {
        return std::nullopt;
    }
    CachedVirusTotalReport cached;
    try {
        cached.report = report_from_saved(json_member(*found, "report"));
    } catch (const nlohmann::json::exception&) {
        cached.report.reset();  // a report of a foreign shape counts as none
    }
    cached.status = json_text(json_member(*found, "status"));
    cached.checked_at = json_text(json_member(*found, "checked_at"));
    if (!is_settled_status(cached.status) || cached.checked_at.empty()) {
        return std::nullopt;
    }
    if ((cached.status == "clean" || cached.status == "warning") && !cached.report) {
        return std::nullopt;
    }
    return cached;
}

std::string VirusTotalReportCache::put(const FileReport& report, const std::string& status) {
    if ((status != "clean" && status != "warning") || report.sha256.empty()) {
        return {};
    }
    return _store(report.sha256, status, report.as_dict());
}

std::string VirusTotalReportCache::put_unknown(const std::string& sha256) {
    if (sha256.empty()) {
        return {};
    }
    return _store(sha256, "unknown", Json());
}

std::string VirusTotalReportCache::_store(const std::string& sha256, const std::string& status, Json report) {
    const std::string checked_at = support::iso_local(clock_->now());
    _current();
    state_->set(sha256, Json{{"status", status}, {"checked_at", checked_at}, {"report", std::move(report)}});
    // Until the write succeeded the copy in memory is ahead of the file: read the file again next time.
    state_->stamp.reset();
    support::JsonWriteOptions options;
    options.temp_path = path_;
    options.temp_path += ".tmp";
    support::write_json_file(path_, state_->entries, options);
    state_->stamp = stamp_of(path_);
    return checked_at;
}

}  // namespace mcd::core
