#include "core/folder_workflow/discovery.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "core/service/errors.h"
#include "core/support/paths.h"
#include "core/support/text.h"
#include "platform/file_attributes.h"

namespace mcd::core {

namespace fs = std::filesystem;

namespace {

constexpr const char* CANCELLED = "Ordnersuche wurde abgebrochen.";

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

[[maybe_unused]] std::string os_error_text(const std::error_code& ec) {
    return ec.message();
}

[[maybe_unused]] std::string name_text(const fs::path& name) {
#ifdef _WIN32
    return support::path_to_utf8(name);
#else
    return name.native();
#endif
}

[[noreturn]] void cancelled() {
    throw VirusTotalCancelled(CANCELLED);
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

// Depth first, subfolders in listing order: `visit(folder, descend)` handles one folder and names in
// `descend` the subfolders to enter. The stop request is seen before every folder.
template <typename Folder, typename Visit>
void walk_depth_first(Folder start, const std::stop_token& cancel, Visit&& visit) {
    std::vector<Folder> pending;
    pending.push_back(std::move(start));
    std::vector<Folder> descend;
    while (!pending.empty()) {
        const Folder folder = std::move(pending.back());
        pending.pop_back();
        check_cancel(cancel);
        descend.clear();
        visit(folder, descend);
        for (auto rit = descend.rbegin(); rit != descend.rend(); ++rit) {
            pending.push_back(std::move(*rit));
        }
    }
}

struct FileCandidate {
    fs::path path;
    std::optional<fs::file_status> own;  // absent: the entry's own status could not be read
};

// One folder's entries on std::filesystem: its subfolders (links to folders among them) and its other
// entries. False when the folder cannot be listed at all; a listing that breaks off keeps what it read.
[[maybe_unused]] bool list_folder_portable(const fs::path& folder, const DiscoveryMessage& on_error,
                                           std::vector<fs::path>& subfolders,
                                           std::vector<FileCandidate>& files) {
    subfolders.clear();
    files.clear();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        report(on_error, "Ordner übersprungen: " + support::path_to_utf8(folder) + ": " + os_error_text(ec));
        return false;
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
        report(on_error, "Ordner übersprungen: " + support::path_to_utf8(folder) + ": " + os_error_text(ec));
    }
    return true;
}

// Hands the executables among a folder's entries to `take`; links, reparse points and entries whose
// status cannot be read are reported instead.
template <typename Take>
[[maybe_unused]] void take_files_portable(std::vector<FileCandidate>& files, const DiscoveryMessage& on_error,
                                          const DiscoveryMessage& on_skip, const std::stop_token& cancel,
                                          Take&& take) {
    for (FileCandidate& candidate : files) {
        check_cancel(cancel);
        if (!has_exe_extension(name_text(candidate.path.filename()))) {
            continue;
        }
        if (!candidate.own) {
            // The listing named it, but its own status cannot be read (it vanished, or the folder may be
            // listed but not searched).
            std::error_code ec;
            (void)fs::symlink_status(candidate.path, ec);
            report(on_error, "Datei übersprungen: " + support::path_to_utf8(candidate.path) + ": " +
                                 os_error_text(ec ? ec : std::make_error_code(std::errc::io_error)));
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
}

// The walk on std::filesystem, for platforms with reparse points (Windows).
template <typename Take>
[[maybe_unused]] void walk_portable(const fs::path& start, const DiscoveryMessage& on_error,
                                    const DiscoveryMessage& on_skip, const std::stop_token& cancel,
                                    Take&& take) {
    std::vector<fs::path> subfolders;
    std::vector<FileCandidate> files;
    walk_depth_first(start, cancel, [&](const fs::path& folder, std::vector<fs::path>& descend) {
        if (!list_folder_portable(folder, on_error, subfolders, files)) {
            return;
        }
        for (fs::path& candidate : subfolders) {
            if (_is_reparse_point(candidate)) {
                report(on_skip, "Verknüpfter Ordner übersprungen: " + support::path_to_utf8(candidate));
            } else {
                descend.push_back(std::move(candidate));
            }
        }
        take_files_portable(files, on_error, on_skip, cancel, take);
    });
}

#ifndef _WIN32
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

std::string errno_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// One folder's entries on the POSIX directory interface: the subfolders (links to folders marked) and the
// entries named like executables. The listing's entry types (d_type) decide without a system call per
// entry, and path texts are only built for subfolders and executables.
struct PosixListing {
    struct Subfolder {
        std::string path;
        bool link;
    };
    struct Candidate {
        std::string path;
        unsigned char type;  // DT_REG, DT_LNK, other types; DT_UNKNOWN when its status could not be read
        int error;
    };
    std::vector<Subfolder> subfolders;
    std::vector<Candidate> files;
};

// The type of a listed entry, read with fstatat when the listing does not tell it; `error` receives
// errno when even that fails (the type is then DT_UNKNOWN).
unsigned char entry_type(int folder_fd, const dirent& entry, int& error) {
    unsigned char type = entry.d_type;
    error = 0;
    if (type == DT_UNKNOWN) {
        struct stat own {};
        if (::fstatat(folder_fd, entry.d_name, &own, AT_SYMLINK_NOFOLLOW) == 0) {
            type = static_cast<unsigned char>(IFTODT(own.st_mode));
        } else {
            error = errno;
        }
    }
    return type;
}

// False when the folder cannot be opened; a listing that breaks off keeps what it read.
bool list_folder_posix(const std::string& folder, const DiscoveryMessage& on_error, PosixListing& listing) {
    listing.subfolders.clear();
    listing.files.clear();
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        report(on_error, "Ordner übersprungen: " + support::sanitize_utf8(folder) + ": " + errno_text(errno));
        return false;
    }
    const int fd = ::dirfd(dir.get());
    const std::string prefix = folder.back() == '/' ? folder : folder + '/';
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0) {
                report(on_error,
                       "Ordner übersprungen: " + support::sanitize_utf8(folder) + ": " + errno_text(errno));
            }
            return true;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        int error = 0;
        const unsigned char type = entry_type(fd, *entry, error);
        if (type == DT_DIR) {
            listing.subfolders.push_back({prefix + entry->d_name, false});
            continue;
        }
        if (type == DT_LNK) {
            // Only to word the message: a link to a folder is reported as a skipped folder.
            struct stat target {};
            if (::fstatat(fd, entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode)) {
                listing.subfolders.push_back({prefix + entry->d_name, true});
                continue;
            }
        }
        if (has_exe_extension(name)) {
            listing.files.push_back({prefix + entry->d_name, type, error});
        }
    }
}

// The walk on the POSIX directory interface, which keeps both walks of a folder run close to what find(1)
// needs for one.
template <typename Take>
void walk_posix(const std::string& start, const DiscoveryMessage& on_error, const DiscoveryMessage& on_skip,
                const std::stop_token& cancel, Take&& take) {
    PosixListing listing;
    walk_depth_first(start, cancel, [&](const std::string& folder, std::vector<std::string>& descend) {
        if (!list_folder_posix(folder, on_error, listing)) {
            return;
        }
        for (PosixListing::Subfolder& subfolder : listing.subfolders) {
            if (subfolder.link) {
                report(on_skip, "Verknüpfter Ordner übersprungen: " + support::sanitize_utf8(subfolder.path));
            } else {
                descend.push_back(std::move(subfolder.path));
            }
        }
        for (PosixListing::Candidate& candidate : listing.files) {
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
    });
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

}  // namespace

fs::path absolute_lexical(const fs::path& path) {
    fs::path absolute = support::make_absolute(path).lexically_normal();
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

FolderDiscovery discover_for_run(const fs::path& root, const DiscoveryMessage& on_error,
                                 const DiscoveryMessage& on_skip, const DiscoveryReport& report,
                                 std::stop_token cancel) {
    FolderDiscovery found;
    try {
        walk(root, on_error, on_skip, cancel,
             [&](fs::path&& path) { found.paths.push_back(std::move(path)); });
    } catch (const fs::filesystem_error& error) {
        std::string note = "Vorabzähllauf fehlgeschlagen, genaue Anzahl unbekannt: ";
        note += error.what();
        if (on_error) {
            on_error(note);
        }
        throw;
    }
    // The lines come once the total is known, so they read as they did when a counting walk came first.
    found.total = found.paths.size();
    std::string of_total = "/";
    of_total += std::to_string(found.total);
    of_total += "] EXE-Datei gefunden: ";
    for (std::size_t n = 1; n <= found.total && report; ++n) {
        check_cancel(cancel);
        std::string message = "[";
        message += std::to_string(n);
        message += of_total;
        message += support::path_to_utf8(found.paths[n - 1].filename());
        report(message, std::min<int>(24, 2 + static_cast<int>(22 * n / found.total)));
    }
    sort_paths_casefolded(found.paths);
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
