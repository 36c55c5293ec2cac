#pragma once

#include "core/budget/request_forecast.h"
#include "core/website_workflow/run_records.h"

namespace mcd::core {

// What a website run does with a downloaded record in its query phase, before the service answers: a
// settled answer that is not due stands (an unknown file too, unless uploads are allowed); a recent
// "not found" is not asked again before an upload; every unknown file may be uploaded when allowed.
QueryStep website_query_step(const WebsiteFileResult& record, bool due, bool allow_upload);

}  // namespace mcd::core
