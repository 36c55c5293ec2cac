#include "cli/status_export_command.h"

#include <ostream>

#include <nlohmann/json.hpp>

#include "core/release_status/status_page.h"
#include "core/support/clock.h"
#include "core/support/text.h"
#include "core/tracking/report_tracker.h"

namespace mcd::cli {

void write_status_export(ActionContext& context, const std::vector<core::GateFile>& files,
                         core::Json& payload) {
    if (!context.export_status()) {
        return;
    }
    core::StatusPageInput input;
    input.target = context.argument();
    input.files = files;
    input.entries = context.tracker().entries();
    input.now = (context.clock() != nullptr ? *context.clock() : support::real_clock()).now();
    const auto page = support::utf8_to_path(*context.export_status());
    core::write_status_page(page, input);
    payload["status_page"] = *context.export_status();
    if (!context.as_json()) {
        context.err() << "Statusseite: " << *context.export_status() << std::endl;
    }
}

}  // namespace mcd::cli
