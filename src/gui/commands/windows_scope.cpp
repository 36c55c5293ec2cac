#include "gui/commands/windows_scope.h"

#include <system_error>

#include "core/setup/config.h"
#include "core/support/text.h"

namespace mcd::gui {

namespace fs = std::filesystem;

namespace {

fs::path comparable(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    return (error ? path : absolute).lexically_normal();
}

}  // namespace

fs::path windows_runs_dir() {
    return core::data_dir() / "windows-runs";
}

std::optional<std::string> windows_scope_of(const fs::path& folder) {
    const fs::path base = comparable(windows_runs_dir());
    fs::path candidate = comparable(folder);
    if (!candidate.has_filename()) {
        candidate = candidate.parent_path();
    }
    if (candidate == base) {
        return std::string();
    }
    for (fs::path parent = candidate; parent.has_relative_path(); parent = parent.parent_path()) {
        if (parent.parent_path() == base) {
            return support::path_to_utf8(parent.filename());
        }
        if (parent == parent.parent_path()) {
            break;
        }
    }
    return std::nullopt;
}

}  // namespace mcd::gui
