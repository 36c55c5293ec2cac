#include "gui/commands/run_change_marks.h"

#include <exception>

#include "core/support/logging.h"
#include "core/support/text.h"
#include "core/tracking/early_baseline.h"
#include "core/tracking/report_tracker.h"
#include "gui/state/app_state.h"

namespace mcd::gui {

namespace {

template <typename Compare>
core::RunChanges guarded_changes(Compare compare) {
    try {
        return compare();
    } catch (const std::exception& error) {
        support::log_warning(std::string("Vergleich mit dem vorigen Lauf nicht möglich: ") + error.what());
    }
    return {};
}

}  // namespace

core::RunChanges folder_changes_after_run(const core::FolderRunResult& result, core::EarlyBaseline& baseline,
                                          const core::FolderRunStore& store, core::ReportTracker& tracker) {
    return guarded_changes([&] {
        core::note_run_files(tracker, result);
        auto changes = baseline.changes(result);
        return changes ? std::move(*changes) : core::folder_run_changes(result, store);
    });
}

core::RunChanges website_changes_after_run(const core::WebsiteRunResult& result,
                                           const core::WebsiteScanStore& store,
                                           core::ReportTracker& tracker) {
    return guarded_changes([&] {
        core::note_run_files(tracker, result);
        return core::website_run_changes(result, store);
    });
}

std::string take_folder_changes(AppState& state, const core::RunChanges& changes,
                                const std::filesystem::path& root) {
    state.folder_new = new_detections(changes, support::path_to_utf8(root));
    return state.folder_new.summary;
}

std::string take_website_changes(AppState& state, const core::RunChanges& changes,
                                 const std::string& address) {
    state.website_new = new_detections(changes, address);
    return state.website_new.summary;
}

}  // namespace mcd::gui
