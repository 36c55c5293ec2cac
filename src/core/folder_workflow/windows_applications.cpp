#include "core/folder_workflow/windows_applications.h"

#include <map>
#include <utility>

#include "core/folder_workflow/discovery.h"
#include "core/support/paths.h"
#include "core/support/text.h"
#include "platform/environment.h"

namespace mcd::core {

namespace fs = std::filesystem;

namespace {

using platform::RegistryHive;
using platform::RegistryView;

// Paths compared as the platform compares them: on Windows without regard to letter case.
class PathSet {
  public:
    void add(const fs::path& path) { paths_.emplace(compare_key(path), path); }
    std::vector<fs::path> sorted() const {
        std::vector<fs::path> out;
        out.reserve(paths_.size());
        for (const auto& [key, path] : paths_) {
            out.push_back(path);
        }
        sort_paths_casefolded(out);
        return out;
    }

  private:
    static std::string compare_key(const fs::path& path) {
        return support::path_compare_key(path.lexically_normal());
    }
    std::map<std::string, fs::path> paths_;
};

bool is_existing_folder(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool is_existing_file(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// Adds every executable below the folder; unreadable folders and links are left out silently. A folder
// that vanished since it was seen adds nothing.
void add_executables_below(const fs::path& folder, PathSet& executables, const std::stop_token& cancel) {
    try {
        for (const fs::path& path : discover_executables(folder, {}, {}, {}, cancel)) {
            executables.add(path);
        }
    } catch (const fs::filesystem_error&) {
    }
}

UninstallRegistry platform_registry() {
    return {[](RegistryHive hive, const std::string& key, RegistryView view) {
                return platform::list_registry_subkeys(hive, key, view);
            },
            [](RegistryHive hive, const std::string& key, const std::string& value, RegistryView view) {
                return platform::read_registry_string(hive, key, value, view);
            }};
}

}  // namespace

std::string expand_environment_references(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find('%', pos);
        if (open == std::string_view::npos) {
            break;
        }
        const std::size_t close = text.find('%', open + 1);
        if (close == std::string_view::npos) {
            break;
        }
        out.append(text.substr(pos, open - pos));
        const std::string name(text.substr(open + 1, close - open - 1));
        const auto value = name.empty() ? std::nullopt : platform::get_environment(name);
        if (value) {
            out += *value;
            pos = close + 1;
        } else {
            // Not a variable: keep the first percent sign and look for a reference from the second one.
            out += '%';
            pos = open + 1;
        }
    }
    out.append(text.substr(pos));
    return out;
}

std::optional<fs::path> _display_icon_path(std::string_view value) {
    std::string text = support::trim(value);
    // A trailing icon index: comma, optional blanks, digits, optional blanks.
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) {
        --end;
    }
    std::size_t digits = end;
    while (digits > 0 && text[digits - 1] >= '0' && text[digits - 1] <= '9') {
        --digits;
    }
    if (digits < end) {
        std::size_t comma = digits;
        while (comma > 0 && (text[comma - 1] == ' ' || text[comma - 1] == '\t')) {
            --comma;
        }
        if (comma > 0 && text[comma - 1] == ',') {
            text.erase(comma - 1);
        }
    }
    text = support::trim(text);
    const std::size_t first = text.find_first_not_of('"');
    if (first == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t last = text.find_last_not_of('"');
    text = text.substr(first, last - first + 1);
    const fs::path path = support::utf8_to_path(expand_environment_references(text));
    if (!has_exe_extension(support::path_to_utf8(path.filename())) || !is_existing_file(path)) {
        return std::nullopt;
    }
    return path;
}

std::vector<fs::path> registered_executables(const UninstallRegistry& registry, std::stop_token cancel) {
    PathSet install_folders;
    PathSet executables;
    const std::string uninstall(_UNINSTALL_KEY);
    for (const RegistryHive hive : {RegistryHive::current_user, RegistryHive::local_machine}) {
        for (const RegistryView view :
             {RegistryView::default_view, RegistryView::wow64_32, RegistryView::wow64_64}) {
            const auto subkeys = registry.list_subkeys(hive, uninstall, view);
            if (!subkeys) {
                continue;
            }
            for (const std::string& subkey : *subkeys) {
                const std::string key = uninstall + "\\" + subkey;
                if (const auto location = registry.read_string(hive, key, "InstallLocation", view)) {
                    const fs::path folder = support::utf8_to_path(support::expand_home(
                        expand_environment_references(support::trim(*location)), platform::home_directory()));
                    if (is_existing_folder(folder)) {
                        install_folders.add(folder);
                    }
                }
                if (const auto icon = registry.read_string(hive, key, "DisplayIcon", view)) {
                    if (auto executable = _display_icon_path(*icon)) {
                        executables.add(*executable);
                    }
                }
            }
        }
    }
    for (const fs::path& folder : install_folders.sorted()) {
        add_executables_below(folder, executables, cancel);
    }
    return executables.sorted();
}

std::vector<fs::path> installed_application_executables(std::stop_token cancel) {
    if (!platform::registry_available()) {
        return {};
    }
    return registered_executables(platform_registry(), std::move(cancel));
}

std::vector<fs::path> all_program_executables(std::stop_token cancel) {
    PathSet roots;
    for (const char* name : {"ProgramFiles", "ProgramFiles(x86)"}) {
        if (const auto value = platform::get_environment(name)) {
            const fs::path folder = support::utf8_to_path(*value);
            if (is_existing_folder(folder)) {
                roots.add(folder);
            }
        }
    }
    if (const auto local = platform::get_environment("LOCALAPPDATA")) {
        const fs::path folder = support::utf8_to_path(*local) / "Programs";
        if (is_existing_folder(folder)) {
            roots.add(folder);
        }
    }

    PathSet executables;
    for (const fs::path& path : installed_application_executables(cancel)) {
        executables.add(path);
    }
    for (const fs::path& root : roots.sorted()) {
        add_executables_below(root, executables, cancel);
    }
    return executables.sorted();
}

}  // namespace mcd::core
