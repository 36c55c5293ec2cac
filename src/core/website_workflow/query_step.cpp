#include "core/website_workflow/query_step.h"

namespace mcd::core {

QueryStep website_query_step(const WebsiteFileResult& record, bool due, bool allow_upload) {
    QueryStep step;
    if (is_settled_status(record.status) && !due && !(record.status == "unknown" && allow_upload)) {
        step.settled = true;
        return step;
    }
    step.asks = record.status != "unknown" || due;
    step.may_upload = allow_upload && !(record.local_file && record.local_file->size == 0);
    return step;
}

}  // namespace mcd::core
