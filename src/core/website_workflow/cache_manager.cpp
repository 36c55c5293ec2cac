#include "core/website_workflow/cache_manager.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <system_error>

#include "core/setup/config.h"
#include "core/support/json_file.h"
#include "core/support/paths.h"
#include "core/support/text.h"
#include "platform/environment.h"

namespace mcd::core {

namespace fs = std::filesystem;

namespace {

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "{16 hex digits}-{at least one character}{suffix}", letter case ignored.
bool matches_entry_name(std::string_view name, std::string_view suffix) {
    if (name.size() < 16 + 1 + 1 + suffix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < 16; ++i) {
        if (!is_hex_digit(name[i])) {
            return false;
        }
    }
    if (name[16] != '-') {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - suffix.size());
    if (support::to_lower_ascii(tail) != suffix) {
        return false;
    }
    const std::string_view middle = name.substr(17, name.size() - 17 - suffix.size());
    return middle.find('\n') == std::string_view::npos;
}

bool is_regular_file_here(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double modification_seconds(const fs::path& path) {
    std::error_code ec;
    const auto written = fs::last_write_time(path, ec);
    if (ec) {
        return 0.0;
    }
    const auto system = std::chrono::file_clock::to_sys(written);
    return std::chrono::duration<double>(system.time_since_epoch()).count();
}

struct Entry {
    fs::path path;
    std::uint64_t size = 0;
    double used_at = 0.0;
};

std::vector<Entry> managed_entries(const fs::path& cache_dir) {
    std::vector<Entry> entries;
    std::error_code ec;
    fs::directory_iterator it(cache_dir, ec);
    if (ec) {
        return entries;
    }
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            break;
        }
        const fs::path& path = it->path();
        if (!is_managed_cache_name(support::path_to_utf8(path.filename())) || !is_regular_file_here(path)) {
            continue;
        }
        std::error_code size_error;
        const std::uintmax_t size = fs::file_size(path, size_error);
        if (size_error) {
            continue;
        }
        entries.push_back({path, static_cast<std::uint64_t>(size), _last_used_at(path)});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
    return entries;
}

fs::path resolved(const fs::path& path) {
    const fs::path absolute = support::make_absolute(path);
    if (!absolute.is_absolute()) {
        return path;
    }
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : canonical;
}

// "$NAME", "${NAME}" and, on Windows, "%NAME%"; unknown references stay as written.
std::string expand_environment(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    const auto is_name_char = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    while (i < text.size()) {
        const char c = text[i];
        std::string name;
        std::size_t next = i;
        if (c == '$' && i + 1 < text.size() && text[i + 1] == '{') {
            const std::size_t close = text.find('}', i + 2);
            if (close != std::string_view::npos) {
                name = std::string(text.substr(i + 2, close - i - 2));
                next = close + 1;
            }
        } else if (c == '$') {
            std::size_t j = i + 1;
            while (j < text.size() && is_name_char(text[j])) {
                ++j;
            }
            name = std::string(text.substr(i + 1, j - i - 1));
            next = j;
        }
#ifdef _WIN32
        else if (c == '%') {
            const std::size_t close = text.find('%', i + 1);
            if (close != std::string_view::npos && close > i + 1) {
                name = std::string(text.substr(i + 1, close - i - 1));
                next = close + 1;
            }
        }
#endif
        if (!name.empty()) {
            if (auto value = platform::get_environment(name)) {
                out += *value;
                i = next;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace

bool is_managed_cache_name(std::string_view file_name) {
    return matches_entry_name(file_name, ".exe");
}

bool is_partial_cache_name(std::string_view file_name) {
    return matches_entry_name(file_name, ".exe.part");
}

fs::path cache_metadata_path(const fs::path& executable) {
    return fs::path(executable.native() + fs::path(".meta.json").native());
}

fs::path cache_partial_path(const fs::path& executable) {
    return fs::path(executable.native() + fs::path(".part").native());
}

fs::path website_cache_directory(std::string_view configured_path) {
    std::string text = expand_environment(support::trim(configured_path));
    fs::path folder;
    if (text.empty()) {
        folder = data_dir() / "website-cache";
    } else {
        folder = support::utf8_to_path(support::expand_home(std::move(text), platform::home_directory()));
    }
    return resolved(folder);
}

double _last_used_at(const fs::path& executable) {
    const auto metadata = support::read_json_file(cache_metadata_path(executable));
    if (!metadata || !metadata->is_object()) {
        return modification_seconds(executable);
    }
    const auto seconds = [&metadata](const char* name) {
        const auto found = metadata->find(name);
        return found != metadata->end() && found->is_number() ? found->get<double>() : 0.0;
    };
    const double last_used = seconds("last_used_at");
    if (last_used != 0.0) {
        return last_used;
    }
    return seconds("downloaded_at");
}

int _remove_cache_entry(const fs::path& executable) {
    int removed = 0;
    for (const fs::path& path :
         {executable, cache_metadata_path(executable), cache_partial_path(executable)}) {
        if (!is_regular_file_here(path)) {
            continue;
        }
        std::error_code ec;
        if (fs::remove(path, ec) && !ec) {
            ++removed;
        }
    }
    return removed;
}

WebsiteCacheStats website_cache_stats(const fs::path& cache_dir) {
    WebsiteCacheStats stats;
    for (const Entry& entry : managed_entries(cache_dir)) {
        ++stats.files;
        stats.bytes += entry.size;
        if (!stats.oldest_used_at || entry.used_at < *stats.oldest_used_at) {
            stats.oldest_used_at = entry.used_at;
        }
    }
    return stats;
}

WebsiteCacheClearResult clear_website_cache(const fs::path& cache_dir) {
    WebsiteCacheClearResult result;
    result.bytes_before = website_cache_stats(cache_dir).bytes;
    std::error_code ec;
    if (!fs::is_directory(cache_dir, ec)) {
        return result;
    }
    for (const Entry& entry : managed_entries(cache_dir)) {
        result.files_removed += static_cast<std::uint64_t>(_remove_cache_entry(entry.path));
    }
    std::vector<fs::path> partials;
    fs::directory_iterator it(cache_dir, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        if (is_partial_cache_name(support::path_to_utf8(it->path().filename())) &&
            is_regular_file_here(it->path())) {
            partials.push_back(it->path());
        }
    }
    for (const fs::path& partial : partials) {
        std::error_code remove_error;
        if (fs::remove(partial, remove_error) && !remove_error) {
            ++result.files_removed;
        }
    }
    return result;
}

WebsiteCacheStats prune_website_cache(const fs::path& cache_dir, int max_age_days, std::uint64_t max_bytes,
                                      std::uint64_t reserve_bytes, const std::vector<fs::path>& exclude,
                                      std::optional<double> now) {
    std::error_code ec;
    fs::create_directories(cache_dir, ec);
    const fs::path folder = resolved(cache_dir);
    std::set<fs::path> excluded;
    for (const fs::path& path : exclude) {
        excluded.insert(resolved(path));
    }
    const double cutoff = now.value_or(now_seconds()) - std::max(1, max_age_days) * 86400.0;
    for (const Entry& entry : managed_entries(folder)) {
        if (!excluded.count(entry.path) && entry.used_at != 0.0 && entry.used_at < cutoff) {
            _remove_cache_entry(entry.path);
        }
    }

    std::vector<Entry> entries = managed_entries(folder);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.used_at < b.used_at; });
    std::uint64_t total = 0;
    for (const Entry& entry : entries) {
        total += entry.size;
    }
    for (const Entry& entry : entries) {
        if (total + reserve_bytes <= max_bytes) {
            break;
        }
        if (excluded.count(entry.path)) {
            continue;
        }
        _remove_cache_entry(entry.path);
        if (!is_regular_file_here(entry.path)) {
            total -= entry.size;
        }
    }
    return website_cache_stats(folder);
}

}  // namespace mcd::core
