#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace mcd::core {

struct FolderFileResult;

// Windows file-attribute bit of junctions, mount points, symbolic links and other reparse points.
inline constexpr unsigned long FILE_ATTRIBUTE_REPARSE_POINT = 0x400;

// Receives one German message (an unreadable folder or file, or a link that was left out).
using DiscoveryMessage = std::function<void(const std::string& message)>;
// Called once per executable found, with the number found so far (1, 2, 3, ...) and its path.
using DiscoveryProgress = std::function<void(std::size_t count, const std::filesystem::path& path)>;

// Every file below `root` whose last extension is ".exe" (any letter case), sorted by the case-folded path
// text. Links and reparse points are never entered or taken; each one left out is reported through
// `on_skip`, each unreadable folder or file through `on_error`, and the walk goes on. Throws
// std::filesystem::filesystem_error (not a directory) when `root` is not an existing folder, and
// VirusTotalError("Ordnersuche wurde abgebrochen.") when `cancel` is set.
std::vector<std::filesystem::path> discover_executables(const std::filesystem::path& root,
                                                        const DiscoveryMessage& on_error = {},
                                                        const DiscoveryMessage& on_skip = {},
                                                        const DiscoveryProgress& on_progress = {},
                                                        std::stop_token cancel = {});

// A folder run's search: one walk that collects every executable, then the run's progress lines in walk
// order, "[n/T] EXE-Datei gefunden: {name}" at min(24, 2 + 22 n / T) percent, where T is the number found
// (the total the count before the walk used to give). A root that is not a folder is noted through
// `on_error` ("Vorabzähllauf fehlgeschlagen, genaue Anzahl unbekannt: …") before its filesystem_error goes
// on; a stop request throws as discover_executables does, also between the progress lines.
struct FolderDiscovery {
    std::vector<std::filesystem::path> paths;  // sorted by the case-folded path text
    std::size_t total = 0;                     // executables found by the walk
};
using DiscoveryReport = std::function<void(const std::string& message, int percent)>;
FolderDiscovery discover_for_run(const std::filesystem::path& root, const DiscoveryMessage& on_error,
                                 const DiscoveryMessage& on_skip, const DiscoveryReport& report,
                                 std::stop_token cancel = {});

// The same walk, only counting.
std::size_t count_executables(const std::filesystem::path& root, const DiscoveryMessage& on_error = {},
                              const DiscoveryMessage& on_skip = {}, std::stop_token cancel = {});

// True when the entry must not be entered or taken: a symbolic link, a Windows reparse point, or an entry
// whose own status cannot be read.
bool _is_reparse_point(const std::filesystem::path& path);

// The name's last extension is ".exe" after case folding ("a.EXE" yes; ".exe", "a.exe.bak", "a.exe." no).
bool has_exe_extension(std::string_view file_name);

// The stem (name without its last extension) looks like a backup, copy, archive, dated or versioned copy.
bool matches_backup_name(std::string_view stem);
bool is_backup_named(const std::filesystem::path& path);

// The place of a file that names it in reports: the first of `paths` whose name does not look like a
// backup copy, else the first; empty without paths.
std::filesystem::path preferred_report_path(const std::vector<std::filesystem::path>& paths);

// The paths whose stem matches the backup pattern, in the given order.
std::vector<std::filesystem::path> backup_named_executables(const std::vector<std::filesystem::path>& paths);

// Per containing folder, the SHA-256 of the newest file (by modification time) among the records that
// exist only under backup-like names. On equal times the record met first stays.
std::set<std::string> latest_backup_hashes(const std::vector<FolderFileResult>& records);

// The absolute form of a path, made lexically ("." and ".." folded, links not resolved, no trailing
// separator).
std::filesystem::path absolute_lexical(const std::filesystem::path& path);

// Sort key of a path: its text after full case folding (ASCII texts take a fast path).
std::string path_sort_key(const std::filesystem::path& path);

// Sorts paths by their case-folded text (code-point order of the folded UTF-8).
void sort_paths_casefolded(std::vector<std::filesystem::path>& paths);

}  // namespace mcd::core
