#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>

#include "core/tracking/run_changes.h"

namespace mcd::core {

// Reads the previous completed run of a folder on a thread of its own while a new run walks and hashes,
// from the moment the run has settled the history (FolderRunnerOptions::on_history_settled). Reading
// 20,000 records of 70 engines takes about half a second, which the run's end no longer waits for.
// Destroying it stops an unfinished reading first, so that a stopped or failed run ends at once.
class EarlyBaseline {
  public:
    EarlyBaseline() = default;
    EarlyBaseline(const EarlyBaseline&) = delete;
    EarlyBaseline& operator=(const EarlyBaseline&) = delete;
    ~EarlyBaseline();

    // The runner's callback; it starts the reading. The store must stay as long as this object.
    std::function<void(const std::filesystem::path&)> on_history_settled(
        std::shared_ptr<const FolderRunStore> store);
    // The changes of the finished run against what was read; nothing when the run never settled the
    // history. Waits for the reading where it is not done yet.
    std::optional<RunChanges> changes(const FolderRunResult& result);

  private:
    std::stop_source stop_;
    std::future<RunBaseline> reading_;  // declared last: waits for the reading before the rest goes
};

}  // namespace mcd::core
