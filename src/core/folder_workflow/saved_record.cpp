#include "core/folder_workflow/saved_record.h"

#include "core/service/saved_element.h"
#include "core/support/large_json.h"
#include "core/support/text.h"

namespace mcd::core {

namespace {

bool read_direct(simdjson::dom::element root, FolderFileResult& record) {
    static constexpr std::string_view NAMES[] = {"local_file", "paths",           "status",
                                                 "report",     "analysis_id",     "uploaded",
                                                 "error",      "last_checked_at", "skip_reason"};
    std::optional<simdjson::dom::element> found[9];
    if (!saved::members(root, NAMES, found) || !saved::local_file(found[0], record.local_file)) {
        return false;
    }
    simdjson::dom::array paths;
    if (found[1] && found[1]->get_array().get(paths) == simdjson::SUCCESS) {
        std::string text;
        for (const simdjson::dom::element path : paths) {
            if (!saved::text(path, text)) {
                return false;
            }
            if (!text.empty()) {
                record.paths.push_back(support::utf8_to_path(text));
            }
        }
    }
    std::string status;
    if (!saved::text(found[2], status) || !saved::report(found[3], record.report) ||
        !saved::text(found[4], record.analysis_id) || !saved::text(found[6], record.error) ||
        !saved::text(found[7], record.last_checked_at) || !saved::text(found[8], record.skip_reason)) {
        return false;
    }
    record.status = RecordStatus::from_word(status.empty() ? std::string_view("pending") : status);
    bool uploaded = false;
    record.uploaded = found[5] && found[5]->get_bool().get(uploaded) == simdjson::SUCCESS && uploaded;
    return true;
}

}  // namespace

std::optional<FolderFileResult> folder_record_from_text(std::string_view raw) {
    simdjson::dom::element root;
    if (saved::parse(raw, root)) {
        FolderFileResult record;
        if (read_direct(root, record)) {
            return record;
        }
    }
    const auto value = support::parse_json_linear(raw);
    if (!value) {
        return std::nullopt;
    }
    return FolderFileResult::from_dict(*value);
}

}  // namespace mcd::core
