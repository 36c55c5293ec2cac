#include "core/tracking/early_baseline.h"

#include <utility>

#include "core/folder_workflow/run_store.h"

namespace mcd::core {

EarlyBaseline::~EarlyBaseline() {
    stop_.request_stop();
}

std::function<void(const std::filesystem::path&)> EarlyBaseline::on_history_settled(
    std::shared_ptr<const FolderRunStore> store) {
    return [this, store = std::move(store)](const std::filesystem::path& root) {
        reading_ = std::async(std::launch::async, [store, root, stop = stop_.get_token()] {
            return folder_run_baseline(root, *store, stop);
        });
    };
}

std::optional<RunChanges> EarlyBaseline::changes(const FolderRunResult& result) {
    if (!reading_.valid()) {
        return std::nullopt;
    }
    return folder_run_changes(result, reading_.get());
}

}  // namespace mcd::core
