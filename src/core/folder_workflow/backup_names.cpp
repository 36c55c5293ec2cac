#include "core/folder_workflow/discovery.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "core/folder_workflow/run_records.h"
#include "core/support/paths.h"
#include "core/support/regex.h"
#include "core/support/text.h"

namespace mcd::core {

namespace fs = std::filesystem;

namespace {

// The pattern is searched anywhere in the stem; its leading inline flag makes it case-insensitive.
constexpr std::string_view BACKUP_PATTERN =
    R"((?i)(?:backup|back[-_ ]?up|copy|kopie|old|alt|archiv|archive|bak|20\d{2}[-_. ]?\d{2}[-_. ]?\d{2}|\d{8}|v?\d+(?:\.\d+){1,3}))";

// `_BACKUP_NAME`: compiled once for the process.
const support::Regex& backup_name() {
    static const support::Regex pattern(BACKUP_PATTERN);
    return pattern;
}

std::string folder_key(const fs::path& folder) {
    return support::path_compare_key(folder);
}

}  // namespace

bool matches_backup_name(std::string_view stem) {
    return backup_name().search(stem);
}

bool is_backup_named(const fs::path& path) {
    return matches_backup_name(support::path_to_utf8(path.stem()));
}

fs::path preferred_report_path(const std::vector<fs::path>& paths) {
    for (const fs::path& path : paths) {
        if (!is_backup_named(path)) {
            return path;
        }
    }
    return paths.empty() ? fs::path() : paths.front();
}

std::vector<fs::path> backup_named_executables(const std::vector<fs::path>& paths) {
    std::vector<fs::path> named;
    for (const fs::path& path : paths) {
        if (is_backup_named(path)) {
            named.push_back(path);
        }
    }
    return named;
}

std::set<std::string> latest_backup_hashes(const std::vector<FolderFileResult>& records) {
    std::map<std::string, std::pair<fs::file_time_type, std::string>> newest;
    for (const FolderFileResult& record : records) {
        if (record.paths.empty() || !std::all_of(record.paths.begin(), record.paths.end(),
                                                 [](const fs::path& p) { return is_backup_named(p); })) {
            continue;
        }
        for (const fs::path& path : record.paths) {
            std::error_code ec;
            const fs::file_time_type modified = fs::last_write_time(path, ec);
            if (ec) {
                continue;
            }
            const std::string key = folder_key(path.parent_path());
            const auto found = newest.find(key);
            if (found == newest.end()) {
                newest.emplace(key, std::make_pair(modified, record.sha256()));
            } else if (modified > found->second.first) {
                found->second = {modified, record.sha256()};
            }
        }
    }
    std::set<std::string> hashes;
    for (const auto& [folder, kept] : newest) {
        hashes.insert(kept.second);
    }
    return hashes;
}

}  // namespace mcd::core
