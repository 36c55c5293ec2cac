#include "core/folder_workflow/runner_options.h"

#include <filesystem>
#include <memory>

namespace mcd::core {

FolderRunnerOptions folder_runner_options(const AppSettings& settings, support::Clock* clock) {
    FolderRunnerOptions options;
    options.clock = clock;
    options.store =
        std::make_shared<FolderRunStore>(std::filesystem::path(), settings.max_reports_per_subject, clock);
    return options;
}

}  // namespace mcd::core
