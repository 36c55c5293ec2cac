#pragma once

#include <optional>
#include <string>

#include "gui/actions/website_scan_actions.h"

namespace mcd::core {
class VirusTotalClient;
struct WebsiteRunPlan;
}  // namespace mcd::core

namespace mcd::gui {

class CommandContext;

inline constexpr const char* WEBSITE_PLANNING = "Anfragebedarf des Webseiten-Scans wird berechnet";

// Website scans: the start address check, the collective upload confirmation with the requests the scan
// will need, the scan, its result and the entries of its table.
class WebsiteScanCommands : public WebsiteScanActions {
  public:
    explicit WebsiteScanCommands(CommandContext& context) : context_(context) {}

    void start_website_scan(bool upload_unknown, const std::optional<std::string>& base_url) override;
    void show_website_result(const RowMap& row) override;
    void open_website_run_data() override;

  private:
    // Works out the forecast on the worker, then asks for the upload with it.
    void plan_then_confirm(const std::string& target);
    void confirm_upload(const std::string& target, const core::WebsiteRunPlan& plan);
    void run_scan(core::VirusTotalClient* client, const std::string& target, bool upload_unknown);

    CommandContext& context_;
};

}  // namespace mcd::gui
