#include "core/folder_workflow/discovery.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "core/folder_workflow/run_records.h"
#include "core/support/errors.h"
#include "core/support/text.h"
#include "platform/file_attributes.h"

namespace mcd::core {

namespace fs = std::filesystem;

namespace {

constexpr const char* CANCELLED = "Ordnersuche wurde abgebrochen.";

// The pattern is searched anywhere in the stem; its leading inline flag makes it case-insensitive.
constexpr std::string_view BACKUP_PATTERN =
    R"((?i)(?:backup|back[-_ ]?up|copy|kopie|old|alt|archiv|archive|bak|20\d{2}[-_. ]?\d{2}[-_. ]?\d{2}|\d{8}|v?\d+(?:\.\d+){1,3}))";

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using CodePtr = std::unique_ptr<pcre2_code, CodeDeleter>;
using MatchDataPtr = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

// `_BACKUP_NAME`: compiled once for the process, Unicode-aware (\d and (?i) as in Perl), with the JIT
// where the library offers it. A compiled pattern may be shared between threads; match data may not.
class BackupName {
  public:
    BackupName() {
        int error = 0;
        PCRE2_SIZE offset = 0;
        code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(BACKUP_PATTERN.data()), BACKUP_PATTERN.size(),
                                  PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr));
        if (!code_) {
            throw std::logic_error("backup name pattern does not compile");
        }
        pcre2_jit_compile(code_.get(), PCRE2_JIT_COMPLETE);  // falls back to the interpreter on failure
    }

    bool search(std::string_view subject) const {
        // Invalid UTF-8 (possible in file names off Windows) is replaced before matching in UTF mode.
        std::string valid;
        if (!support::is_valid_utf8(subject)) {
            valid = support::sanitize_utf8(subject);
            subject = valid;
        }
        const MatchDataPtr data(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
        if (!data) {
            throw std::bad_alloc();
        }
        const int rc = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                                   0, PCRE2_NO_UTF_CHECK, data.get(), nullptr);
        return rc >= 0;
    }

  private:
    CodePtr code_;
};

const BackupName& backup_name() {
    static const BackupName pattern;
    return pattern;
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string os_error_text(const std::error_code& ec) {
    return ec.message();
}

std::string name_text(const fs::path& name) {
#ifdef _WIN32
    return support::path_to_utf8(name);
#else
    return name.native();
#endif
}

[[noreturn]] void cancelled() {
    throw VirusTotalError(CANCELLED);
}

void check_cancel(const std::stop_token& cancel) {
    if (cancel.stop_requested()) {
        cancelled();
    }
}

void report(const DiscoveryMessage& callback, const std::string& message) {
    if (callback) {
        callback(message);
    }
}

struct FileCandidate {
    fs::path path;
    std::optional<fs::file_status> own;  // absent: the entry's own status could not be read
};

// The walk on std::filesystem, for platforms with reparse points (Windows).
template <typename Take>
[[maybe_unused]] void walk_portable(const fs::path& start, const DiscoveryMessage& on_error,
                                    const DiscoveryMessage& on_skip, const std::stop_token& cancel,
                                    Take&& take) {
    std::vector<fs::path> pending{start};
    std::vector<fs::path> subfolders;
    std::vector<FileCandidate> files;
    while (!pending.empty()) {
        const fs::path folder = std::move(pending.back());
        pending.pop_back();
        check_cancel(cancel);

        subfolders.clear();
        files.clear();
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec) {
            report(on_error,
                   "Ordner übersprungen: " + support::path_to_utf8(folder) + ": " + os_error_text(ec));
            continue;
        }
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            const fs::directory_entry& entry = *it;
            std::error_code status_ec;
            // The entry's own status: libstdc++ fills it from the listing where the file system says the
            // type, so most entries cost no further system call.
            const fs::file_status own = entry.symlink_status(status_ec);
            if (status_ec) {
                files.push_back({entry.path(), std::nullopt});
                continue;
            }
            bool folder_like = fs::is_directory(own);
            if (fs::is_symlink(own)) {
                // Only to word the message: a link to a folder is reported as a skipped folder.
                std::error_code target_ec;
                folder_like = fs::is_directory(entry.path(), target_ec);
            }
            if (folder_like) {
                subfolders.push_back(entry.path());
            } else {
                files.push_back({entry.path(), own});
            }
        }
        if (ec) {
            report(on_error,
                   "Ordner übersprungen: " + support::path_to_utf8(folder) + ": " + os_error_text(ec));
        }

        std::vector<fs::path> descend;
        descend.reserve(subfolders.size());
        for (fs::path& candidate : subfolders) {
            if (_is_reparse_point(candidate)) {
                report(on_skip, "Verknüpfter Ordner übersprungen: " + support::path_to_utf8(candidate));
            } else {
                descend.push_back(std::move(candidate));
            }
        }

        for (FileCandidate& candidate : files) {
            check_cancel(cancel);
            if (!has_exe_extension(name_text(candidate.path.filename()))) {
                continue;
            }
            if (!candidate.own) {
                // The listing named it, but its own status cannot be read (it vanished, or the folder
                // may be listed but not searched).
                std::error_code ec2;
                (void)fs::symlink_status(candidate.path, ec2);
                report(on_error, "Datei übersprungen: " + support::path_to_utf8(candidate.path) + ": " +
                                     os_error_text(ec2 ? ec2 : std::make_error_code(std::errc::io_error)));
                continue;
            }
            if (fs::is_symlink(*candidate.own) || platform::is_reparse_point(candidate.path)) {
                report(on_skip, "Verknüpfte Datei übersprungen: " + support::path_to_utf8(candidate.path));
                continue;
            }
            if (fs::is_regular_file(*candidate.own)) {
                take(std::move(candidate.path));
            }
        }

        // Depth first, subfolders in listing order.
        for (auto rit = descend.rbegin(); rit != descend.rend(); ++rit) {
            pending.push_back(std::move(*rit));
        }
    }
}

#ifndef _WIN32
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

std::string errno_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// The walk on the POSIX directory interface: the listing's entry types (d_type) decide without a system
// call per entry, and path texts are only built for subfolders and executables. This keeps both walks of
// a folder run close to what find(1) needs for one.
template <typename Take>
void walk_posix(const std::string& start, const DiscoveryMessage& on_error, const DiscoveryMessage& on_skip,
                const std::stop_token& cancel, Take&& take) {
    struct Subfolder {
        std::string path;
        bool link;
    };
    struct Candidate {
        std::string path;
        unsigned char type;  // DT_REG, DT_LNK, other types; DT_UNKNOWN when its status could not be read
        int error;
    };
    std::vector<std::string> pending{start};
    std::vector<Subfolder> subfolders;
    std::vector<Candidate> files;
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        check_cancel(cancel);

        subfolders.clear();
        files.clear();
        const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
        if (!dir) {
            report(on_error,
                   "Ordner übersprungen: " + support::sanitize_utf8(folder) + ": " + errno_text(errno));
            continue;
        }
        const int fd = ::dirfd(dir.get());
        const std::string prefix = folder.back() == '/' ? folder : folder + '/';
        while (true) {
            errno = 0;
            const dirent* entry = ::readdir(dir.get());
            if (!entry) {
                if (errno != 0) {
                    report(on_error, "Ordner übersprungen: " + support::sanitize_utf8(folder) + ": " +
                                         errno_text(errno));
                }
                break;
            }
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") {
                continue;
            }
            unsigned char type = entry->d_type;
            int error = 0;
            if (type == DT_UNKNOWN) {
                struct stat own {};
                if (::fstatat(fd, entry->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0) {
                    type = static_cast<unsigned char>(IFTODT(own.st_mode));
                } else {
                    error = errno;
                }
            }
            if (type == DT_DIR) {
                subfolders.push_back({prefix + entry->d_name, false});
                continue;
            }
            if (type == DT_LNK) {
                // Only to word the message: a link to a folder is reported as a skipped folder.
                struct stat target {};
                if (::fstatat(fd, entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode)) {
                    subfolders.push_back({prefix + entry->d_name, true});
                    continue;
                }
            }
            if (has_exe_extension(name)) {
                files.push_back({prefix + entry->d_name, type, error});
            }
        }

        std::vector<std::string> descend;
        for (Subfolder& subfolder : subfolders) {
            if (subfolder.link) {
                report(on_skip, "Verknüpfter Ordner übersprungen: " + support::sanitize_utf8(subfolder.path));
            } else {
                descend.push_back(std::move(subfolder.path));
            }
        }
        for (Candidate& candidate : files) {
            check_cancel(cancel);
            if (candidate.type == DT_UNKNOWN) {
                report(on_error, "Datei übersprungen: " + support::sanitize_utf8(candidate.path) + ": " +
                                     errno_text(candidate.error ? candidate.error : EIO));
            } else if (candidate.type == DT_LNK) {
                report(on_skip, "Verknüpfte Datei übersprungen: " + support::sanitize_utf8(candidate.path));
            } else if (candidate.type == DT_REG) {
                take(fs::path(std::move(candidate.path)));
            }
        }
        // Depth first, subfolders in listing order.
        for (auto rit = descend.rbegin(); rit != descend.rend(); ++rit) {
            pending.push_back(std::move(*rit));
        }
    }
}
#endif

// Top-down walk that never enters or takes a link or reparse point. `take` receives every executable in
// walk order.
template <typename Take>
void walk(const fs::path& root, const DiscoveryMessage& on_error, const DiscoveryMessage& on_skip,
          const std::stop_token& cancel, Take&& take) {
    const fs::path start = absolute_lexical(root);
    std::error_code root_ec;
    if (!fs::is_directory(start, root_ec)) {
        throw fs::filesystem_error("Kein Ordner", start, std::make_error_code(std::errc::not_a_directory));
    }
#ifdef _WIN32
    walk_portable(start, on_error, on_skip, cancel, take);
#else
    walk_posix(start.native(), on_error, on_skip, cancel, take);
#endif
}

std::string folder_key(const fs::path& folder) {
#ifdef _WIN32
    return support::casefold(support::path_to_utf8(folder));
#else
    return folder.native();
#endif
}

}  // namespace

fs::path absolute_lexical(const fs::path& path) {
    fs::path absolute = path.is_absolute() ? path : fs::absolute(path);
    absolute = absolute.lexically_normal();
    // "C:/a/b/" and "/a/b/" name the same folder as without the separator.
    if (!absolute.has_filename() && absolute.has_relative_path()) {
        absolute = absolute.parent_path();
    }
    return absolute;
}

std::vector<fs::path> discover_executables(const fs::path& root, const DiscoveryMessage& on_error,
                                           const DiscoveryMessage& on_skip,
                                           const DiscoveryProgress& on_progress, std::stop_token cancel) {
    std::vector<fs::path> found;
    walk(root, on_error, on_skip, cancel, [&](fs::path&& path) {
        found.push_back(std::move(path));
        if (on_progress) {
            on_progress(found.size(), found.back());
        }
    });
    sort_paths_casefolded(found);
    return found;
}

std::size_t count_executables(const fs::path& root, const DiscoveryMessage& on_error,
                              const DiscoveryMessage& on_skip, std::stop_token cancel) {
    std::size_t count = 0;
    walk(root, on_error, on_skip, cancel, [&](fs::path&&) { ++count; });
    return count;
}

bool _is_reparse_point(const fs::path& path) {
    std::error_code ec;
    const fs::file_status own = fs::symlink_status(path, ec);
    if (ec) {
        return true;
    }
    return fs::is_symlink(own) || platform::is_reparse_point(path);
}

bool has_exe_extension(std::string_view file_name) {
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == file_name.size()) {
        return false;
    }
    const std::string_view extension = file_name.substr(dot);
    if (is_ascii(extension)) {
        return extension.size() == 4 && support::to_lower_ascii(extension) == ".exe";
    }
    return support::casefold(extension) == ".exe";
}

bool matches_backup_name(std::string_view stem) {
    return backup_name().search(stem);
}

bool is_backup_named(const fs::path& path) {
    return matches_backup_name(support::path_to_utf8(path.stem()));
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

std::string path_sort_key(const fs::path& path) {
#ifdef _WIN32
    const std::string text = support::path_to_utf8(path);
#else
    const std::string& text = path.native();
#endif
    if (is_ascii(text)) {
        return support::to_lower_ascii(text);
    }
    return support::casefold(text);
}

void sort_paths_casefolded(std::vector<fs::path>& paths) {
    std::vector<std::pair<std::string, fs::path>> keyed;
    keyed.reserve(paths.size());
    for (fs::path& path : paths) {
        keyed.emplace_back(path_sort_key(path), std::move(path));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    paths.clear();
    for (auto& [key, path] : keyed) {
        paths.push_back(std::move(path));
    }
}

}  // namespace mcd::core
