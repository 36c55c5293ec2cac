#pragma once

#include <Qt>

namespace mcd::gui {

// Item roles that the result models answer besides Qt's own.
enum ItemRole : int {
    ColumnKeyRole = Qt::UserRole + 1,  // heading: the column's key
    RowIdentityRole,                   // cell: the identity of its row (SHA-256, engine name …)
    RowTipRole,                        // cell: the text of the row tip, built when asked
    RawValueRole,                      // cell: the value before formatting
};

}  // namespace mcd::gui
