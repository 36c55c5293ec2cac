#include "core/website_workflow/run_records.h"

#include <fmt/format.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/folder_workflow/run_records.h"
#include "core/support/text.h"
#include "core/website_workflow/url_rules.h"

namespace mcd::core {

namespace {

std::string text_of(const Json& value) {
    return value.is_null() ? std::string() : json_text(value);
}

}  // namespace

const std::string& WebsiteFileResult::sha256() const {
    static const std::string none;
    return local_file ? local_file->sha256 : none;
}

std::size_t WebsiteFileResult::detection_count() const {
    return report ? report->detection_count() : 0;
}

// Shown under the name of its download, never under the name of its entry in the download cache.
std::string WebsiteFileResult::file_name() const {
    const bool by_source = local_file.has_value() || source_urls.empty();
    if (by_source && !final_url.empty()) {
        return download_display_name(final_url);  // the name the server gave the download in the end
    }
    return download_display_name(by_source ? source_url : source_urls.front());
}

std::string WebsiteFileResult::signature_status() const {
    return local_file ? local_file->signature_status : std::string("Nicht geprüft");
}

std::string WebsiteFileResult::report_url() const {
    return report ? report->permalink : std::string();
}

std::string WebsiteFileResult::status_label() const {
    return status.website_label();
}

std::vector<std::string> WebsiteFileResult::all_urls() const {
    std::vector<std::string> urls{source_url};
    for (const std::string& url : source_urls) {
        if (std::find(urls.begin(), urls.end(), url) == urls.end()) {
            urls.push_back(url);
        }
    }
    return urls;
}

void WebsiteFileResult::add_source_url(const std::string& value) {
    const std::vector<std::string> known = all_urls();
    if (std::find(known.begin(), known.end(), value) == known.end()) {
        source_urls.push_back(value);
    }
}

// The local-file object is the one of the folder run records, written and read by their rules.
Json WebsiteFileResult::as_dict() const {
    Json object = Json::object();
    object["source_url"] = source_url;
    if (!final_url.empty()) {
        object["final_url"] = final_url;  // files of runs without a redirect stay as they were
    }
    object["source_urls"] = source_urls;
    object["local_file"] = local_file ? local_file->as_dict() : Json(nullptr);
    object["status"] = std::string(status.word());
    object["report"] = report ? report->as_dict() : Json(nullptr);
    object["analysis_id"] = analysis_id;
    object["uploaded"] = uploaded;
    object["error"] = error;
    if (!skip_reason.empty()) {
        object["skip_reason"] = skip_reason;  // files of runs without one stay as they were
    }
    object["last_checked_at"] = last_checked_at;
    return object;
}

WebsiteFileResult WebsiteFileResult::from_dict(const Json& payload) {
    WebsiteFileResult record;
    record.source_url = text_of(json_member(payload, "source_url"));
    record.final_url = text_of(json_member(payload, "final_url"));
    const Json& saved_file = json_member(payload, "local_file");
    if (saved_file.is_object() && !saved_file.empty()) {
        record.local_file = LocalFileInfo::from_dict(saved_file);
    }
    const std::string status = text_of(json_member(payload, "status"));
    record.status = RecordStatus::from_word(status);
    record.report = _report_from_dict(json_member(payload, "report"));
    record.analysis_id = text_of(json_member(payload, "analysis_id"));
    const Json& uploaded = json_member(payload, "uploaded");
    record.uploaded = uploaded.is_boolean() && uploaded.get<bool>();
    record.error = text_of(json_member(payload, "error"));
    record.last_checked_at = text_of(json_member(payload, "last_checked_at"));
    record.skip_reason = text_of(json_member(payload, "skip_reason"));
    const Json& urls = json_member(payload, "source_urls");
    if (urls.is_array()) {
        for (const Json& url : urls) {
            if (url.is_string()) {
                record.source_urls.push_back(url.get<std::string>());
            }
        }
    }
    return record;
}

int WebsiteRunResult::count_status(RecordStatus::Kind status) const {
    return static_cast<int>(
        std::count_if(records.begin(), records.end(),
                      [&status](const WebsiteFileResult& r) { return r.status.kind() == status; }));
}

int WebsiteRunResult::duplicates() const {
    return std::max(0, files_found - unique_files());
}

int WebsiteRunResult::uploads() const {
    return static_cast<int>(
        std::count_if(records.begin(), records.end(), [](const WebsiteFileResult& r) { return r.uploaded; }));
}

int WebsiteRunResult::errors() const {
    return count_status(RecordStatus::error) + static_cast<int>(scan_errors.size());
}

std::string WebsiteRunResult::message() const {
    std::string text = fmt::format(
        "Webseitenlauf abgeschlossen: {} EXE-Links, {} eindeutige Dateien, {} Uploads, {} mit Meldung, {} "
        "ohne "
        "Meldung, {} unbekannt, {} Fehler.",
        files_found, unique_files(), uploads(), warnings(), clean(), unknown(), errors());
    if (html_log_path) {
        text += " HTML-Protokoll: " + support::path_to_utf8(*html_log_path);
    }
    return text;
}

Json WebsiteRunResult::summary() const {
    Json object = Json::object();
    object["files_found"] = files_found;
    object["unique_files"] = unique_files();
    object["duplicates"] = duplicates();
    object["uploads"] = uploads();
    object["warnings"] = warnings();
    object["clean"] = clean();
    object["unknown"] = unknown();
    object["errors"] = errors();
    return object;
}

}  // namespace mcd::core
