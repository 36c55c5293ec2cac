#pragma once

#include <vector>

#include "gui/widgets/table_model.h"

namespace mcd::gui::testing {

// The columns of a folder result table, for screenshots and benchmarks until the folder view owns them.
inline std::vector<ColumnDef> sample_folder_columns() {
    return {
        {"status", "Status", 125},
        {"file", "Datei", 165},
        {"path", "Relativer Pfad", 260},
        {"paths", "Pfade", 62, Qt::AlignHCenter},
        {"warnings", "Warnungen", 78, Qt::AlignHCenter},
        {"findings", "Befunde (Firma/Software)", 320},
        {"engines", "Engines", 68, Qt::AlignHCenter},
        {"uploaded", "Upload", 68, Qt::AlignHCenter},
        {"signature", "Signatur", 105},
        {"sha256", "SHA-256 (kurz)", 155},
    };
}

}  // namespace mcd::gui::testing
