#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/folder_workflow/run_records.h"
#include "core/website_workflow/run_records.h"
#include "gui/rows/record_changes.h"

namespace mcd::gui {

// Merges records into a list keyed by SHA-256 (website records without one: by source address) through
// an index, so a record costs O(1) instead of rebuilding the list. A known key keeps its position and
// takes the new record; a new key goes to the end. When the list was replaced behind the index's back
// (its length, storage or end keys changed), the index is rebuilt from it first; duplicate keys already
// in the list collapse into the first position with the later record, as a full rebuild would do. Every
// write is noted in `changes`, a rebuild restarts it.
template <typename Record>
class RecordIndex {
  public:
    void merge(std::vector<Record>& list, Record record, RecordChanges& changes);
    void invalidate() { valid_ = false; }

  private:
    bool matches(const std::vector<Record>& list) const;
    void rebuild(std::vector<Record>& list);
    void remember(const std::vector<Record>& list);

    bool valid_ = false;
    std::unordered_map<std::string, std::size_t> positions_;
    const Record* data_ = nullptr;
    std::size_t size_ = 0;
    std::string front_key_;
    std::string back_key_;
};

std::string record_key(const core::FolderFileResult& record);
std::string record_key(const core::WebsiteFileResult& record);

}  // namespace mcd::gui
