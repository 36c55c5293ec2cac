#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gui/rows/row_map.h"

class QPixmap;

namespace mcd::gui {

// What the views may ask of the main window. The window implements every operation; each runs on the
// window's thread, returns after starting any background work and shows its own messages and dialogs.
class ViewController {
  public:
    virtual ~ViewController() = default;

    // The 96 × 96 logo and the 32 × 32 window icon.
    virtual const QPixmap& logo_image() const = 0;
    virtual const QPixmap& window_icon() const = 0;
    // The saved upload mode for single files (true: full automatic).
    virtual bool full_auto_upload_enabled() const = 0;

    // Single file.
    virtual void choose_file() = 0;
    // allow_upload absent: the saved upload mode decides.
    virtual void start_automatic(std::optional<bool> allow_upload, bool trusted_mode) = 0;
    // Returns the mode in force afterwards (the user may decline, saving may fail).
    virtual bool set_full_auto_upload(bool enabled) = 0;
    virtual void cancel_automatic() = 0;

    // Vendor reports; the row is the selected engine row, absent when nothing is selected.
    virtual void prepare_reports() = 0;
    virtual void open_report() = 0;
    virtual void open_vendor_form(const std::optional<RowMap>& row) = 0;
    virtual void copy_vendor_text(const std::optional<RowMap>& row) = 0;
    virtual void create_vendor_email_draft(const std::optional<RowMap>& row) = 0;
    virtual void show_row_details(const RowMap& row) = 0;

    // Folder and Windows runs.
    virtual void choose_folder() = 0;
    virtual void select_recent_folder(const std::string& value) = 0;
    virtual std::vector<std::string> recent_folders() = 0;
    virtual void start_folder_run(bool upload_unknown) = 0;
    virtual void start_windows_scan() = 0;
    virtual void show_folder_result(const RowMap& row) = 0;
    virtual void open_folder_run_data() = 0;
    // source: "folder" or "website".
    virtual void open_upload_review(const std::string& source, const std::string& website_url) = 0;

    // Website scans; base_url exactly as typed, absent for the default start address.
    virtual void start_website_scan(bool upload_unknown, const std::optional<std::string>& base_url) = 0;
    virtual void show_website_result(const RowMap& row) = 0;
    virtual void open_website_run_data() = 0;

    // Redraws the shown view from the current state.
    virtual void refresh_views() = 0;
};

}  // namespace mcd::gui
