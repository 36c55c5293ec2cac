#pragma once

#include <set>
#include <string>

#include "core/budget/request_forecast.h"
#include "core/folder_workflow/run_records.h"

namespace mcd::core {

// What a folder run does with a record in its query phase, before the service answers. A settled answer
// that is not due stands (an unknown file too, unless uploads are allowed); an earlier upload with an
// analysis id is waited for; a recent "not found" is not asked again before an upload; a file found only
// as backup copies, and not the newest of them, is never uploaded.
QueryStep folder_query_step(const FolderFileResult& record, bool due, bool allow_upload,
                            const std::set<std::string>& newest_backups);

}  // namespace mcd::core
