#include "core/folder_workflow/run_records.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/support/text.h"

namespace mcd::core {

namespace {

std::string text_or(const Json& value, const std::string& fallback) {
    std::string text = json_text(value);
    return text.empty() ? fallback : text;
}

}  // namespace

std::string folder_status_label(const std::string& status) {
    return RecordStatus::from_word(status).folder_label();
}

std::string FolderFileResult::status_label() const {
    return status.folder_label();
}

Json FolderFileResult::as_dict() const {
    Json path_texts = Json::array();
    for (const auto& path : paths) {
        path_texts.push_back(support::path_to_utf8(path));
    }

    Json out = Json::object();
    out["local_file"] = local_file.as_dict();
    out["paths"] = std::move(path_texts);
    out["status"] = std::string(status.word());
    out["report"] = report ? report->as_dict() : Json(nullptr);
    out["analysis_id"] = analysis_id;
    out["uploaded"] = uploaded;
    out["error"] = error;
    out["last_checked_at"] = last_checked_at;
    out["skip_reason"] = skip_reason;
    return out;
}

FolderFileResult FolderFileResult::from_dict(const Json& payload) {
    FolderFileResult record;
    record.local_file = LocalFileInfo::from_dict(json_member(payload, "local_file"));

    const Json& paths = json_member(payload, "paths");
    if (paths.is_array()) {
        for (const Json& path : paths) {
            const std::string text = json_text(path);
            if (!text.empty()) {
                record.paths.push_back(support::utf8_to_path(text));
            }
        }
    }
    record.status = RecordStatus::from_word(text_or(json_member(payload, "status"), "pending"));
    record.report = _report_from_dict(json_member(payload, "report"));
    record.analysis_id = json_text(json_member(payload, "analysis_id"));
    const Json& uploaded = json_member(payload, "uploaded");
    record.uploaded = uploaded.is_boolean() && uploaded.get<bool>();
    record.error = json_text(json_member(payload, "error"));
    record.last_checked_at = json_text(json_member(payload, "last_checked_at"));
    record.skip_reason = json_text(json_member(payload, "skip_reason"));
    return record;
}

std::optional<FileReport> _report_from_dict(const Json& payload) {
    return report_from_saved(payload);
}

std::size_t FolderRunResult::uploads() const {
    return static_cast<std::size_t>(
        std::count_if(records.begin(), records.end(), [](const FolderFileResult& r) { return r.uploaded; }));
}

std::size_t FolderRunResult::count_status(RecordStatus::Kind status) const {
    return static_cast<std::size_t>(
        std::count_if(records.begin(), records.end(),
                      [&](const FolderFileResult& r) { return r.status.kind() == status; }));
}

std::string FolderRunResult::message() const {
    return "Ordnerlauf abgeschlossen: " + std::to_string(files_found) + " EXE-Dateien, " +
           std::to_string(unique_files()) + " eindeutige Hashes, " + std::to_string(uploads()) +
           " Uploads, " + std::to_string(warnings()) + " mit Warnung, " + std::to_string(clean()) +
           " ohne Warnung, " + std::to_string(unknown()) + " unbekannt, " + std::to_string(errors()) +
           " Fehler.";
}

Json FolderRunResult::summary() const {
    Json out = Json::object();
    out["files_found"] = files_found;
    out["unique_files"] = unique_files();
    out["duplicates"] = duplicates();
    out["uploads"] = uploads();
    out["warnings"] = warnings();
    out["clean"] = clean();
    out["unknown"] = unknown();
    out["errors"] = errors();
    return out;
}

}  // namespace mcd::core
