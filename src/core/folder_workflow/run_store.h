#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/folder_workflow/run_records.h"
#include "core/folder_workflow/state_file.h"
#include "core/service/models.h"
#include "core/support/clock.h"

namespace mcd::core {

// The state of a run as `begin` hands it out: a mutable map in the state-file format.
struct FolderRunBegin {
    Json state;
    std::filesystem::path path;
    bool resumed = false;
};

// One saved run (active or archived) for the run history.
struct FolderRunRow {
    std::filesystem::path path;
    std::string root;
    std::string started_at;
    std::string completed_at;
    std::string phase;
    long long warnings = 0;
    long long clean = 0;
    long long unknown = 0;
    long long errors = 0;
    long long uploads = 0;
    long long files_found = 0;
    bool allow_upload = false;  // the run's upload choice as saved
    Json records;  // the saved records object (empty object when missing; always empty in header rows)
};

// The state files of folder runs: one active file per root folder and an archive of earlier runs.
class FolderRunStore {
  public:
    // `base_dir` empty: `folder-runs` in the data folder. `history_limit` is clamped to 1..500. The folder
    // is created unless `create` is false (a store that only reads, as a forecast does).
    explicit FolderRunStore(std::filesystem::path base_dir = {}, int history_limit = 30,
                            support::Clock* clock = nullptr, bool create = true);

    const std::filesystem::path& base_dir() const { return base_dir_; }
    int history_limit() const { return history_limit_; }

    // First 20 hex digits of the SHA-256 of the absolute root in the platform's case.
    std::string key_for(const std::filesystem::path& root) const;
    std::filesystem::path state_path(const std::filesystem::path& root) const;

    // Resumes an unfinished run of the same root (when `resume`), or archives whatever file is there and
    // starts a new state. The state is saved before it is returned.
    FolderRunBegin begin(const std::filesystem::path& root, bool allow_upload, bool resume = true);
    // What begin() would hand out, without writing or moving anything: the unfinished run it would
    // continue, or a new state that is not saved.
    FolderRunBegin peek(const std::filesystem::path& root, bool allow_upload, bool resume = true) const;

    // Sets `updated_at` of the payload and replaces the file in one step. The "records" member is moved
    // to the end of the payload, so that the header of a saved run can be read without its records.
    void save(const std::filesystem::path& path, Json& payload);

    // The same for a payload whose "records" member is an empty object standing in for the given member
    // texts (render_record_member, in order). The file gets the same bytes as save() of the full payload,
    // but records that did not change are not converted and formatted again for every save.
    void save(const std::filesystem::path& path, Json& payload,
              const std::vector<std::string>& record_members);
    // The same with texts rendered as they are written.
    void save_with(const std::filesystem::path& path, Json& payload, const RecordMembers& record_members);

    // The same, when only the records at `changed` (positions into `record_members`) and some top-level
    // members changed since the previous save of this path through this store: the changes go into the
    // state file's journal (state_file.h), and the file is rewritten whole only when the journal would
    // outgrow it, when the run completes and when the quota stops it.
    void save_changes(const std::filesystem::path& path, Json& payload,
                      const std::vector<std::string>& record_members,
                      const std::vector<std::size_t>& changed);
    void save_changes_with(const std::filesystem::path& path, Json& payload,
                           const RecordMembers& record_members, const std::vector<std::size_t>& changed);

    bool has_incomplete_run(const std::filesystem::path& root) const;

    // All saved runs with their records, newest `started_at` first.
    std::vector<FolderRunRow> list_runs() const;

    // All saved runs without their records (the rows of the run history), newest `started_at` first.
    // Reads only the start of each file written by this program.
    std::vector<FolderRunRow> list_run_headers() const;
    // The active run of `root` without its records, when there is a readable one.
    std::optional<FolderRunRow> run_header(const std::filesystem::path& root) const;

    // The records of one saved run (a row's `path`), in saved order; nothing when it cannot be read.
    std::optional<std::vector<FolderFileResult>> load_run_records(const std::filesystem::path& path) const;
    // The same records one by one as they are read (see read_folder_state_records); false as nothing above.
    bool load_run_records(const std::filesystem::path& path, const FolderRecordReader& each) const;

    void _prune_history(const std::filesystem::path& root);

    std::string now_text() const;

  private:
    // The saved state of an unfinished run of this (absolute) root; nothing when begin() starts afresh.
    std::optional<Json> resumable_state(const std::filesystem::path& absolute_root) const;
    Json new_state(const std::filesystem::path& absolute_root, bool allow_upload) const;
    std::vector<std::filesystem::path> saved_run_files() const;
    void write_whole(const std::filesystem::path& path, Json& payload, const RecordMembers* members);

    std::filesystem::path base_dir_;
    int history_limit_;
    support::Clock* clock_;
    FolderStateWriter writer_;
};

// The members of a state file that decide whether it is resumed or archived.
struct StateHeader {
    std::string run_id;
    std::string root;
    std::string completed_at;
};

// Reads them from the start of the file without parsing the records; nothing when the start does not
// hold all three (damaged, foreign or unreadable files).
std::optional<StateHeader> read_state_header(const std::filesystem::path& path);

// The text by which roots are compared: absolute, and on Windows lower case with backslashes.
std::string normalized_root_text(const std::filesystem::path& root);

}  // namespace mcd::core
