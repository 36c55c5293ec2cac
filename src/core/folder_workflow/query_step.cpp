#include "core/folder_workflow/query_step.h"

#include <algorithm>

#include "core/folder_workflow/discovery.h"

namespace mcd::core {

QueryStep folder_query_step(const FolderFileResult& record, bool due, bool allow_upload,
                            const std::set<std::string>& newest_backups) {
    QueryStep step;
    if (is_settled_status(record.status) && !due && !(record.status == "unknown" && allow_upload)) {
        step.settled = true;
        return step;
    }
    if (record.status == "uploaded" && !record.analysis_id.empty()) {
        step.awaits_analysis = true;
        return step;
    }
    step.asks = !(record.status == "unknown" && !due);
    const bool only_backups =
        !record.paths.empty() && std::all_of(record.paths.begin(), record.paths.end(),
                                             [](const auto& path) { return is_backup_named(path); });
    step.may_upload = allow_upload && record.local_file.size > 0 &&
                      !(only_backups && newest_backups.count(record.sha256()) == 0);
    return step;
}

}  // namespace mcd::core
