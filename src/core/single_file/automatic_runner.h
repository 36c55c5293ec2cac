#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "core/service/models.h"
#include "core/service/progress.h"

namespace mcd::core {

class CaseStore;
class VirusTotalClient;

// What the service answered for a hash a moment ago. A run of that content right after it takes the answer
// instead of asking the same hash again; the caller decides what is recent enough.
struct RecentLookup {
    std::string sha256;
    bool known = false;  // it had a report
};

// Takes one local file through the whole cycle: hash, fetch the existing report, request a reanalysis
// (or upload an unknown file when the user confirmed it), wait for the analysis, fetch the refreshed
// report and append the run to the file's case file. Keeps no state between runs.
class AutomaticRunner {
  public:
    // `store` null: a case store on the default cases folder. `progress` empty: progress is dropped.
    explicit AutomaticRunner(VirusTotalClient& client, std::shared_ptr<CaseStore> store = nullptr,
                             ProgressCallback progress = {});

    // Every error reaches the caller unchanged and leaves the case file untouched; only "completed" and
    // "needs_upload" are recorded. The stop request is seen per hashing block, once after the first
    // report fetch and before each analysis poll.
    AutomaticRunResult run(const std::filesystem::path& file_path, bool allow_upload = false,
                           std::stop_token cancel = {}, double wait_timeout_seconds = 900,
                           const std::optional<RecentLookup>& recent = std::nullopt);

    CaseStore& store() { return *store_; }

  private:
    VirusTotalClient& client_;
    std::shared_ptr<CaseStore> store_;
    ProgressCallback progress_;
};

}  // namespace mcd::core
