#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/service/models.h"
#include "core/support/clock.h"

namespace mcd::core {

inline constexpr const char* CASE_SCHEMA = "tidewright.false-positive-case.v1";

// The history of one executable (by SHA-256) across automatic single-file runs: one case file
// "<sha256>.json" per content, to which every run appends a record. Nothing is ever removed.
class CaseStore {
  public:
    // `root` empty: the cases folder of the data folder. The folder is created. `clock` null: the real
    // clock (it stamps the run records).
    explicit CaseStore(std::filesystem::path root = {}, support::Clock* clock = nullptr);

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path case_path(const std::string& sha256) const;

    // Appends the result's run record to the case file of its local file and returns that file's path.
    // A missing or damaged case file starts a new case. Write errors raise filesystem_error.
    std::filesystem::path append_run(const AutomaticRunResult& result);

    // The parsed case object; nothing when the file is missing, unreadable or not JSON.
    std::optional<Json> load(const std::string& sha256) const;

  private:
    std::filesystem::path root_;
    support::Clock* clock_;
};

}  // namespace mcd::core
