#include "core/website_workflow/run_store.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "core/setup/config.h"
#include "core/support/header_visitor.h"
#include "core/support/json_file.h"
#include "core/support/large_json.h"
#include "core/support/text.h"
#include "core/support/time_text.h"
#include "core/website_workflow/download.h"
#include "core/website_workflow/url_rules.h"

namespace mcd::core {

namespace fs = std::filesystem;

namespace {

unsigned long process_id() {
#ifdef _WIN32
    return static_cast<unsigned long>(_getpid());
#else
    return static_cast<unsigned long>(::getpid());
#endif
}

// Every member of a run file except its records, which are only counted: each record is checked by the
// parser but none is kept.
std::optional<WebsiteRunRow> read_run_header(const fs::path& path) {
    WebsiteRunRow row;
    row.payload = Json::object();
    bool broken = false;
    support::JsonObjectVisitor visitor = support::header_visitor(row.payload, broken);
    visitor.item = [&](std::string_view, std::string_view, std::string_view raw) {
        if (!support::parse_json_linear(raw)) {
            broken = true;
            return false;
        }
        ++row.record_count;
        return true;
    };
    if (support::visit_json_object_file(path, visitor) != support::JsonVisit::complete || broken) {
        return std::nullopt;
    }
    return row;
}

}  // namespace

WebsiteScanStore::WebsiteScanStore(fs::path base_dir, int history_limit, support::Clock* clock, bool create)
    : base_dir_(base_dir.empty() ? data_dir() / "website-runs" : std::move(base_dir)),
      history_limit_(std::clamp(history_limit, 1, 500)),
      clock_(clock != nullptr ? clock : &support::real_clock()) {
    if (create) {
        fs::create_directories(base_dir_);
    }
}

std::string WebsiteScanStore::key_for(const std::string& base_url) const {
    const std::string canonical = _canonical_url(base_url);
    return _cache_key(canonical.empty() ? base_url : canonical);
}

fs::path WebsiteScanStore::state_path(const std::string& base_url) const {
    return state_dir() / (key_for(base_url) + ".json");
}

fs::path WebsiteScanStore::begin(const std::string& base_url) {
    const std::string key = key_for(base_url);
    const fs::path path = state_dir() / (key + ".json");
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) {
        fs::create_directories(history_dir());
        const std::string stamp = support::format_local(clock_->now(), "%Y%m%d-%H%M%S");
        fs::path archive = history_dir() / (key + "-" + stamp + ".json");
        for (int n = 1; fs::exists(fs::symlink_status(archive, ec)); ++n) {
            archive = history_dir() / fmt::format("{}-{}-{}.json", key, stamp, n);
        }
        fs::rename(path, archive);
        prune_history(key);
    }
    fs::create_directories(state_dir());
    return path;
}

void WebsiteScanStore::prune_history(const std::string& key) const {
    struct Archive {
        fs::path path;
        fs::file_time_type mtime;
    };
    std::vector<Archive> archives;
    std::error_code ec;
    fs::directory_iterator it(history_dir(), ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string name = support::path_to_utf8(it->path().filename());
        if (name.size() > key.size() + 6 && name.compare(0, key.size() + 1, key + "-") == 0 &&
            name.compare(name.size() - 5, 5, ".json") == 0) {
            std::error_code time_error;
            archives.push_back({it->path(), fs::last_write_time(it->path(), time_error)});
        }
    }
    std::stable_sort(archives.begin(), archives.end(),
                     [](const Archive& a, const Archive& b) { return a.mtime > b.mtime; });
    const auto limit = static_cast<std::size_t>(history_limit_);
    if (archives.size() <= limit) {
        return;
    }
    // Scans that failed (the site was down) must not push the last completed one out of the history:
    // when it lies beyond the limit, it takes the place of the oldest scan that would have stayed.
    for (std::size_t i = 0; i < archives.size(); ++i) {
        const auto header = read_run_header(archives[i].path);
        if (header && json_text(json_member(header->payload, "status")) == "completed") {
            if (i >= limit) {
                std::swap(archives[limit - 1], archives[i]);
            }
            break;
        }
    }
    for (std::size_t i = limit; i < archives.size(); ++i) {
        std::error_code remove_error;
        fs::remove(archives[i].path, remove_error);
    }
}

std::vector<WebsiteRunRow> WebsiteScanStore::rows(bool with_records) const {
    std::vector<WebsiteRunRow> rows;
    for (const fs::path& folder : {state_dir(), history_dir()}) {
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
            const fs::path& path = it->path();
            if (path.extension() != ".json" || !it->is_regular_file()) {
                continue;
            }
            std::optional<WebsiteRunRow> row;
            if (with_records) {
                if (auto payload = load_run(path)) {
                    row.emplace();
                    const Json& records = json_member(*payload, "records");
                    row->record_count = records.is_array() ? records.size() : 0;
                    row->payload = std::move(*payload);
                }
            } else {
                row = read_run_header(path);
            }
            if (!row) {
                continue;
            }
            std::error_code time_error;
            row->mtime = fs::last_write_time(path, time_error);
            if (time_error) {
                continue;
            }
            row->path = path;
            rows.push_back(std::move(*row));
        }
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const WebsiteRunRow& a, const WebsiteRunRow& b) { return a.mtime > b.mtime; });
    return rows;
}

std::vector<WebsiteRunRow> WebsiteScanStore::list_runs() const {
    return rows(true);
}

std::vector<WebsiteRunRow> WebsiteScanStore::list_run_headers() const {
    return rows(false);
}

std::vector<WebsiteFileResult> WebsiteScanStore::load_run_records(const fs::path& path) const {
    std::vector<WebsiteFileResult> records;
    const std::optional<Json> payload = load_run(path);
    if (!payload) {
        return records;
    }
    const Json& entries = json_member(*payload, "records");
    if (!entries.is_array()) {
        return records;
    }
    for (const Json& entry : entries) {
        if (entry.is_object()) {
            records.push_back(WebsiteFileResult::from_dict(entry));
        }
    }
    return records;
}

WebsiteRunSummary website_run_summary(const WebsiteRunRow& row) {
    WebsiteRunSummary summary;
    const Json& base_url = json_member(row.payload, "base_url");
    summary.base_url = base_url.is_string() ? base_url.get<std::string>() : std::string();
    const Json& sums = json_member(row.payload, "summary");
    summary.files_found = sums.is_object() && sums.contains("files_found")
                              ? json_integer(sums, "files_found")
                              : json_integer(row.payload, "files_found");
    summary.warnings = json_integer(sums, "warnings");
    summary.clean = json_integer(sums, "clean");
    summary.unknown = json_integer(sums, "unknown");
    summary.errors = json_integer(sums, "errors");
    return summary;
}

std::optional<Json> WebsiteScanStore::load_run(const fs::path& path) const {
    auto payload = support::read_json_file_linear(path);
    if (!payload || !payload->is_object()) {
        return std::nullopt;
    }
    return payload;
}

void _write_run_payload(const fs::path& path, const Json& payload) {
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path());
    }
    const std::string thread = fmt::format("{:x}", std::hash<std::thread::id>{}(std::this_thread::get_id()));
    const fs::path temp = path.parent_path() /
                          support::utf8_to_path(fmt::format(
                              ".{}.{}.{}.tmp", support::path_to_utf8(path.filename()), process_id(), thread));
    // The writer waits briefly for another process that holds the file open, and removes its temporary
    // file when it fails.
    support::write_file_atomic(path, support::dump_json(payload) + "\n", temp);
}

}  // namespace mcd::core
