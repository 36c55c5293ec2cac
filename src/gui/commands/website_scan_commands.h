#pragma once

#include <optional>
#include <string>

#include "gui/actions/website_scan_actions.h"

namespace mcd::gui {

class CommandContext;

// Website scans: the start address check, the collective upload confirmation, the scan, its result and
// the entries of its table.
class WebsiteScanCommands : public WebsiteScanActions {
  public:
    explicit WebsiteScanCommands(CommandContext& context) : context_(context) {}

    void start_website_scan(bool upload_unknown, const std::optional<std::string>& base_url) override;
    void show_website_result(const RowMap& row) override;
    void open_website_run_data() override;

  private:
    CommandContext& context_;
};

}  // namespace mcd::gui
