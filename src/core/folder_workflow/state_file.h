#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/folder_workflow/run_records.h"
#include "core/service/models.h"
#include "core/support/journal.h"
#include "core/support/json_file.h"

namespace mcd::core {

// A folder run's state file as its readers see it: the snapshot `active-{key}.json` with the changes of
// its journal `active-{key}.json.journal` applied. Each journal line is one save:
//   {"set": {top-level members that changed}, "records": {"<sha256>": record object, ...}}
// A record of the journal replaces the record of the same SHA-256 in place, or is appended.
// Every reader here is linear in the size of the files and keeps member order.

// The whole state; nothing when the snapshot is missing, unreadable or not an object.
std::optional<Json> read_folder_state(const std::filesystem::path& path);

// Every top-level member except "records", in file order. The records are not parsed; when the snapshot
// ends with its records (as this program writes it) they are not even read. Nothing as above.
std::optional<Json> read_folder_state_header(const std::filesystem::path& path);

// The saved records in their saved order; nothing when the state cannot be read.
std::optional<std::vector<FolderFileResult>> read_folder_state_records(const std::filesystem::path& path);

// The same records one by one as they are read, with the key they are saved under: first the snapshot's in
// file order, then the journal's changes, where a key may come again (the later record replaces the
// earlier one in place). False when the state cannot be read — records handed over before a damaged part
// was found are then not the saved run — or when `each` returned false to stop.
using FolderRecordReader = std::function<bool(const std::string& key, FolderFileResult record)>;
bool read_folder_state_records(const std::filesystem::path& path, const FolderRecordReader& each);

// The member texts of a state's records (render_record_member, in record order), handed out a range at a
// time, so that they need not all be held: `texts(first, last, take)` calls `take` with the texts of the
// records at first..last-1 in order.
struct RecordMembers {
    std::size_t count = 0;
    std::function<void(std::size_t first, std::size_t last,
                       const std::function<void(std::string_view)>& take)>
        texts;

    // Texts held in a list.
    static RecordMembers of(const std::vector<std::string>& texts);
};

// Writes one state file: whole (the snapshot, which drops the journal), or the changes of one save as a
// journal line while the journal stays below the snapshot's size.
class FolderStateWriter {
  public:
    // `text` is the whole file; `payload` the state it shows (its "records" member is not looked at).
    void write_whole(const std::filesystem::path& path, const std::string& text, const Json& payload);
    // The same for a text handed out piece by piece (support::write_file_atomic_streamed).
    void write_whole(const std::filesystem::path& path,
                     const std::function<void(const support::TextSink&)>& produce, const Json& payload);

    // Appends the changes since the last write of this path: top-level members whose text changed and
    // the records at `changed` (positions into `record_members`, texts as render_record_member makes
    // them). False, with nothing written, when the file has to be written whole instead: no earlier
    // write of this path, or the journal would outgrow the snapshot.
    bool append_changes(const std::filesystem::path& path, const Json& payload,
                        const RecordMembers& record_members, const std::vector<std::size_t>& changed);

    // Forgets the path (after the file was moved away).
    void forget(const std::filesystem::path& path);

  private:
    struct Open {
        std::filesystem::path path;
        std::uint64_t snapshot_bytes = 0;
        std::optional<support::JournalWriter> journal;
        support::SnapshotStamp stamp;
        std::vector<std::pair<std::string, std::string>> member_texts;  // one line each, records excluded
    };
    std::optional<Open> open_;  // one run at a time writes through a store
};

// The one-line texts of the top-level members other than "records".
std::vector<std::pair<std::string, std::string>> header_member_texts(const Json& payload);

}  // namespace mcd::core
