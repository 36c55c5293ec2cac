#pragma once

#include <string>

#include "gui/rows/row_map.h"

namespace mcd::gui {

// The entries of a result table's row menu, in menu order.
enum class RowAction { copy_sha256, copy_path, open_folder, open_report, prepare_report };

// What a result table asks for from its row menu and its copy command. The window gives each table the
// commands that fit its rows (files of a run, or the engines of the current file).
class TableActions {
  public:
    virtual ~TableActions() = default;
    // Whether the entry can act on the row (a row without a local file has no folder to open …).
    virtual bool row_action_available(RowAction action, const RowMap& row) = 0;
    virtual void row_action(RowAction action, const RowMap& row) = 0;
    // Puts the text on the clipboard.
    virtual void copy_text(const std::string& text) = 0;
};

// The menu text of an entry.
inline const char* row_action_text(RowAction action) {
    switch (action) {
        case RowAction::copy_sha256:
            return "SHA-256 kopieren";
        case RowAction::copy_path:
            return "Pfad kopieren";
        case RowAction::open_folder:
            return "Ordner öffnen";
        case RowAction::open_report:
            return "VirusTotal-Bericht öffnen";
        case RowAction::prepare_report:
            return "Meldung vorbereiten";
    }
    return "";
}

inline constexpr RowAction ROW_ACTIONS[] = {RowAction::copy_sha256, RowAction::copy_path,
                                            RowAction::open_folder, RowAction::open_report,
                                            RowAction::prepare_report};

}  // namespace mcd::gui
