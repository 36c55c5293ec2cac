#include <string>
#include <utility>
#include <vector>

#include "gui/state/record_index.h"

namespace mcd::gui {

std::string record_key(const core::FolderFileResult& record) {
    return record.sha256();
}

std::string record_key(const core::WebsiteFileResult& record) {
    const std::string& sha = record.sha256();
    return sha.empty() ? record.source_url : sha;
}

template <typename Record>
bool RecordIndex<Record>::matches(const std::vector<Record>& list) const {
    if (!valid_ || list.size() != size_ || list.data() != data_) {
        return false;
    }
    return list.empty() || (record_key(list.front()) == front_key_ && record_key(list.back()) == back_key_);
}

template <typename Record>
void RecordIndex<Record>::remember(const std::vector<Record>& list) {
    valid_ = true;
    data_ = list.data();
    size_ = list.size();
    front_key_ = list.empty() ? std::string() : record_key(list.front());
    back_key_ = list.empty() ? std::string() : record_key(list.back());
}

template <typename Record>
void RecordIndex<Record>::rebuild(std::vector<Record>& list) {
    positions_.clear();
    std::vector<Record> merged;
    merged.reserve(list.size());
    for (auto& record : list) {
        auto key = record_key(record);
        const auto found = positions_.find(key);
        if (found != positions_.end()) {
            merged[found->second] = std::move(record);
        } else {
            positions_.emplace(std::move(key), merged.size());
            merged.push_back(std::move(record));
        }
    }
    list = std::move(merged);
}

template <typename Record>
void RecordIndex<Record>::merge(std::vector<Record>& list, Record record, RecordChanges& changes) {
    if (!matches(list)) {
        rebuild(list);
        changes.restart(list);
    }
    auto key = record_key(record);
    const auto found = positions_.find(key);
    std::size_t position = list.size();
    if (found != positions_.end()) {
        position = found->second;
        list[position] = std::move(record);
    } else {
        positions_.emplace(std::move(key), position);
        list.push_back(std::move(record));
    }
    changes.note(position, list);
    remember(list);
}

template class RecordIndex<core::FolderFileResult>;
template class RecordIndex<core::WebsiteFileResult>;

}  // namespace mcd::gui
