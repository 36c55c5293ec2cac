#pragma once

#include <optional>

#include "core/vendor/report_texts.h"
#include "gui/rows/row_map.h"

class QDialog;

namespace mcd::gui {

// What the result and report views ask for; `row` is the selected engine row, absent when none is.
class ReportActions {
  public:
    virtual ~ReportActions() = default;
    virtual void prepare_reports() = 0;
    virtual void open_report() = 0;
    virtual void open_vendor_form(const std::optional<RowMap>& row) = 0;
    virtual void copy_vendor_text(const std::optional<RowMap>& row) = 0;
    virtual void create_vendor_email_draft(const std::optional<RowMap>& row) = 0;
    // Opens the details dialog (modal, without a nested event loop) and returns it.
    virtual QDialog* show_row_details(const RowMap& row) = 0;
    // The address "Bericht im Browser öffnen" opens for the current file ("" without one).
    virtual std::string report_address() const { return {}; }
    // Who signs the texts (the settings' sender); nobody by default, so previews show the placeholder.
    virtual core::ReportAuthor report_author() const { return {}; }
};

}  // namespace mcd::gui
