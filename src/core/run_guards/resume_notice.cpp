#include "core/run_guards/resume_notice.h"

#include <cstddef>

#include <nlohmann/json.hpp>

#include "core/support/time_text.h"

namespace mcd::core {

std::string folder_resume_notice(const Json& state) {
    std::size_t total = 0;
    std::size_t settled = 0;
    if (const auto records = state.find("records"); records != state.end() && records->is_object()) {
        for (const auto& [sha, record] : records->items()) {
            ++total;
            const auto status = record.find("status");
            if (status != record.end() && status->is_string() &&
                is_settled_status(status->get<std::string>())) {
                ++settled;
            }
        }
    }
    std::string began;
    if (const auto started = support::parse_iso(json_text(json_member(state, "started_at")))) {
        began = " vom " + support::format_local(*started, "%d.%m.%Y, %H:%M");
    }
    const std::string files = total == 0 ? "noch keine Datei ist erledigt"
                                         : std::to_string(settled) + " von " + std::to_string(total) +
                                               " Dateien sind bereits erledigt";
    return "Unterbrochener Lauf" + began + " wird fortgesetzt; " + files + ".";
}

}  // namespace mcd::core
