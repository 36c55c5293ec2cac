#include "gui/rows/row_keys.h"

namespace mcd::gui {

std::string row_record_key(const RowMap& row) {
    for (const char* key : {ROW_SHA256_FULL, ROW_SHA256}) {
        if (const auto found = row.find(key); found != row.end() && !found->second.empty()) {
            return found->second;
        }
    }
    return {};
}

}  // namespace mcd::gui
