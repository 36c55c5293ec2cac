#pragma once

#include "core/support/large_json.h"

namespace mcd::support {

// A visitor for a run or state file that keeps every top-level member except "records" in `header`,
// parsed, and hands out the records one by one: the caller adds what it does with them (`open`, `item`).
// `broken` turns true, and the reading stops, when a member is not valid JSON. `header` and `broken` must
// outlive the visit.
JsonObjectVisitor header_visitor(Json& header, bool& broken);

}  // namespace mcd::support
