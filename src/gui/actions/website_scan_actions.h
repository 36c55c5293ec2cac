#pragma once

#include <optional>
#include <string>

#include "gui/rows/row_map.h"

namespace mcd::gui {

// What the website view asks of the website scans.
class WebsiteScanActions {
  public:
    virtual ~WebsiteScanActions() = default;
    // base_url exactly as typed, absent for the default start address.
    virtual void start_website_scan(bool upload_unknown, const std::optional<std::string>& base_url) = 0;
    virtual void show_website_result(const RowMap& row) = 0;
    virtual void open_website_run_data() = 0;
};

}  // namespace mcd::gui
