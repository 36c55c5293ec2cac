#include "core/support/damaged_file.h"

#include <algorithm>
#include <ctime>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/support/logging.h"
#include "core/support/text.h"

namespace mcd::support {

namespace fs = std::filesystem;

namespace {

std::string local_stamp(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm parts{};
#ifdef _WIN32
    localtime_s(&parts, &seconds);
#else
    localtime_r(&seconds, &parts);
#endif
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

// The kept versions of `file`, oldest first: their names end in the time they were kept, and a number
// added within one second sorts after the name without it (up to nine in one second).
std::vector<fs::path> kept_versions(const fs::path& file) {
    const fs::path::string_type prefix = file.filename().native() + fs::path(".damaged-").native();
    std::vector<fs::path> kept;
    std::error_code ec;
    for (fs::directory_iterator it(file.parent_path().empty() ? fs::path(".") : file.parent_path(), ec), end;
         !ec && it != end; it.increment(ec)) {
        const fs::path::string_type name = it->path().filename().native();
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
            kept.push_back(it->path());
        }
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

constexpr std::size_t KEPT_NOTICES_LIMIT = 100;

std::mutex& notices_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<KeptDamagedFile>& notices() {
    static std::vector<KeptDamagedFile> kept;
    return kept;
}

void remember(const fs::path& file, const fs::path& kept) {
    const std::lock_guard lock(notices_mutex());
    auto& list = notices();
    if (list.size() == KEPT_NOTICES_LIMIT) {
        list.erase(list.begin());
    }
    list.push_back({file, kept});
}

}  // namespace

std::vector<KeptDamagedFile> take_kept_damaged_files() {
    const std::lock_guard lock(notices_mutex());
    return std::exchange(notices(), {});
}

fs::path keep_damaged_file(const fs::path& file, std::chrono::system_clock::time_point now) {
    std::error_code ec;
    // Only a file of its own: a folder or a link in its place is no saved data and makes the write fail.
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) {
        return {};
    }
    fs::path target = file;
    target += ".damaged-" + local_stamp(now);
    const fs::path base = target;
    for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n) {
        target = base;
        target += "-";  // two steps: "-" + text makes GCC 12 warn falsely (-Wrestrict)
        target += std::to_string(n);
    }
    fs::rename(file, target, ec);
    if (ec) {
        log_warning("Beschädigte Datei " + path_to_utf8(file) + " kann nicht als " + path_to_utf8(target) +
                    " aufbewahrt werden (" + ec.message() + "); sie wird ersetzt.");
        return {};
    }
    const auto kept = kept_versions(file);
    for (std::size_t i = 0; i + DAMAGED_COPIES_KEPT < kept.size(); ++i) {
        std::error_code remove_ec;
        fs::remove(kept[i], remove_ec);
    }
    log_warning("Beschädigte Datei " + path_to_utf8(file) + " wird ersetzt; die alte liegt als " +
                path_to_utf8(target) + " daneben.");
    remember(file, target);
    return target;
}

}  // namespace mcd::support
