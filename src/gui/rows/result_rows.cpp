#include "gui/rows/result_rows.h"

#include <algorithm>
#include <numeric>

#include "core/support/text.h"
#include "gui/rows/row_keys.h"
#include "gui/rows/shown_values.h"

namespace mcd::gui {

namespace {

std::string or_dash(const std::string& text) {
    return text.empty() ? std::string(EMPTY_MARK) : text;
}

const char* yes_no(bool value) {
    return value ? "Ja" : "Nein";
}

// The path as the folder table shows it: below the selected folder relative to it, else in full. A path
// that plainly starts with the folder is cut as text; only the rest goes through the path rules.
std::string shown_path(const std::filesystem::path& path,
                       const std::optional<std::filesystem::path>& folder) {
    if (!folder || folder->empty()) {
        return support::path_to_utf8(path);
    }
    const std::string& text = path.native();
    std::string prefix = folder->native();
    if (!prefix.empty() && prefix.back() != std::filesystem::path::preferred_separator) {
        prefix.push_back(std::filesystem::path::preferred_separator);
    }
    const auto plain_text = [](const std::string& value) {
        return value.find("/./") == std::string::npos && value.find("/../") == std::string::npos &&
               value.find("//") == std::string::npos && !value.ends_with("/.") && !value.ends_with("/..");
    };
    const bool plain = plain_text(prefix) && plain_text(text);
    if (plain && text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0) {
        return support::path_to_utf8(std::filesystem::path(text.substr(prefix.size())));
    }
    const std::filesystem::path relative =
        path.lexically_normal().lexically_relative(folder->lexically_normal());
    if (!relative.empty() && relative != "." && *relative.begin() != "..") {
        return support::path_to_utf8(relative);
    }
    return support::path_to_utf8(path);
}

// Positions of the records in the one display order; the keys are worked out once per record.
std::vector<std::size_t> table_order(const std::vector<core::DisplayKey>& keys) {
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&keys](std::size_t a, std::size_t b) { return core::shown_before(keys[a], keys[b]); });
    return order;
}

// The folder row's findings text is made from the report's detections; for the fingerprint the
// detections themselves stand in for it (sorting and shortening them is what makes a row expensive).
std::string report_identity(const std::optional<core::FileReport>& report) {
    if (!report) {
        return {};
    }
    std::string text = std::to_string(report->engines.size()) + "/" + report->sha256;
    for (const core::EngineResult& engine : report->engines) {
        if (engine.is_detection()) {
            text += '/';
            text += finding_label(engine);
        }
    }
    return text;
}

// Every shown cell of a folder row; `findings` false puts the report's identity in place of its text.
RowMap folder_cells(const core::FolderFileResult& record, std::size_t detections,
                    const std::optional<std::filesystem::path>& folder, bool findings) {
    const std::string& sha = record.sha256();
    return RowMap{
        {ROW_STATUS, record.status_label()},
        {ROW_FILE, support::path_to_utf8(record.local_file.path.filename())},
        {ROW_PATH, shown_path(record.local_file.path, folder)},
        {ROW_PATHS, std::to_string(record.paths.size())},
        {ROW_WARNINGS, std::to_string(detections)},
        {ROW_FINDINGS, findings ? or_dash(_website_warning_summary(record.report, detections))
                                : report_identity(record.report)},
        {ROW_ENGINES, std::to_string(record.report ? record.report->engine_count() : 0)},
        {ROW_UPLOADED, yes_no(record.uploaded)},
        {ROW_SIGNATURE, record.local_file.signature_status},
        {ROW_SHA256, sha.substr(0, 16) + "\u2026"},
        {ROW_SHA256_FULL, sha},
        {ROW_CATEGORY, row_category(record.status)},
        {ROW_SKIP_REASON, record.skip_reason},
    };
}

RowMap folder_row(const core::FolderFileResult& record, std::size_t detections,
                  const std::optional<std::filesystem::path>& folder) {
    return folder_cells(record, detections, folder, true);
}

std::string website_findings(const core::WebsiteFileResult& record) {
    using Status = core::RecordStatus;
    const Status::Kind status = record.status.kind();
    if (status == Status::pending || status == Status::uploaded) {
        return "Wird geprüft";
    }
    if (status == Status::clean) {
        return "Kein Befund";
    }
    if (status == Status::error || status == Status::unknown) {
        return "Kein Bericht";
    }
    const std::string summary = _website_warning_summary(record.report, record.detection_count());
    if (!summary.empty()) {
        return summary;
    }
    return status == Status::warning ? "Befund \u2013 Doppelklick öffnet VT-Bericht" : "Kein Bericht";
}

RowMap website_row(const core::WebsiteFileResult& record) {
    const std::string identity = record.sha256().empty() ? record.source_url : record.sha256();
    return RowMap{
        {ROW_FILE, record.file_name()},
        {ROW_SOURCE_URL, record.source_url},
        {ROW_FINDINGS, website_findings(record)},
        {ROW_WARNINGS, std::to_string(record.detection_count())},
        {ROW_UPLOADED, yes_no(record.uploaded)},
        {ROW_STATUS, record.status_label()},
        {ROW_STATUS_RAW, std::string(record.status.word())},
        {ROW_SHA256, identity},
        {ROW_SHA256_FULL, identity},
        {ROW_REPORT_URL, record.report_url()},
        {ROW_CATEGORY, row_category(record.status)},
        {ROW_SKIP_REASON, record.skip_reason},
    };
}

}  // namespace

std::string row_category(const core::RecordStatus& status) {
    if (status == core::RecordStatus::warning) {
        return "malicious";
    }
    return status == core::RecordStatus::error ? "suspicious" : "clean";
}

std::string finding_label(const core::EngineResult& engine) {
    return engine.engine + ": " + (engine.result.empty() ? engine.category_de() : engine.result);
}

std::string _website_warning_summary(const std::optional<core::FileReport>& report,
                                     std::size_t detection_count) {
    if (!report || detection_count == 0) {
        return {};
    }
    std::vector<std::pair<std::string, std::string>> entries;  // folded engine name, entry
    for (const core::EngineResult& engine : report->engines) {
        if (engine.is_detection()) {
            entries.emplace_back(support::casefold(engine.engine), finding_label(engine));
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    constexpr std::size_t shown = 4;
    std::string text;
    for (std::size_t i = 0; i < entries.size() && i < shown; ++i) {
        text += (i > 0 ? "; " : "") + entries[i].second;
    }
    if (entries.size() > shown) {
        text += "; \u2026 und " + std::to_string(entries.size() - shown) + " weitere";
    }
    return text;
}

RowList report_rows(const ResultState& state, bool detections_only) {
    RowList rows;
    if (!state.report) {
        return rows;
    }
    for (const core::EngineResult& engine : state.report->engines) {
        if (detections_only && !engine.is_detection()) {
            continue;
        }
        const std::string label = engine.category_de();
        rows.push_back(RowMap{
            {"engine", engine.engine},
            {"result", engine.result.empty() ? std::string("Keine Erkennung") : engine.result},
            {"category", engine.category},
            {"category_de", label},
            {"version", or_dash(engine.version)},
            {"update", or_dash(engine_update_text(engine.update))},
            {"status", label},
        });
    }
    return rows;
}

std::string folder_row_fingerprint(const core::FolderFileResult& record,
                                   const std::optional<std::filesystem::path>& folder) {
    std::string text;
    for (const auto& [key, value] : folder_cells(record, record.detection_count(), folder, false)) {
        text += key;
        text += '\x1e';
        text += value;
        text += '\x1f';
    }
    return text;
}

RowMap folder_result_row(const core::FolderFileResult& record,
                         const std::optional<std::filesystem::path>& folder) {
    return folder_row(record, record.detection_count(), folder);
}

RowList folder_result_rows(const ResultState& state, FolderRowOptions options) {
    std::vector<const core::FolderFileResult*> records;
    std::vector<std::size_t> detections;
    std::vector<core::DisplayKey> keys;
    for (const core::FolderFileResult& record : state.folder_records) {
        if (options.only_pending_uploads && record.status != core::RecordStatus::unknown) {
            continue;
        }
        records.push_back(&record);
        detections.push_back(record.detection_count());
        keys.push_back({core::display_rank(record.status), detections.back(),
                        support::casefold(support::path_to_utf8(record.local_file.path))});
    }
    RowList rows;
    rows.reserve(records.size());
    for (const std::size_t position : table_order(keys)) {
        rows.push_back(folder_row(*records[position], detections[position], state.selected_folder));
        mark_new_engines(rows.back(), folder_new_engines(state, records[position]->sha256()));
    }
    return rows;
}

RowList website_result_rows(const ResultState& state) {
    std::vector<core::DisplayKey> keys;
    keys.reserve(state.website_records.size());
    for (const core::WebsiteFileResult& record : state.website_records) {
        keys.push_back({core::display_rank(record.status), record.detection_count(),
                        support::casefold(record.file_name())});
    }
    RowList rows;
    rows.reserve(keys.size());
    for (const std::size_t position : table_order(keys)) {
        const core::WebsiteFileResult& record = state.website_records[position];
        rows.push_back(website_row(record));
        mark_new_engines(rows.back(), website_new_engines(state, record.sha256()));
    }
    return rows;
}

const std::vector<std::string>* folder_new_engines(const ResultState& state, const std::string& sha256) {
    if (state.folder_new.by_sha256.empty() || !state.selected_folder) {
        return nullptr;
    }
    return state.folder_new.engines_of(support::path_to_utf8(*state.selected_folder), sha256);
}

const std::vector<std::string>* website_new_engines(const ResultState& state, const std::string& sha256) {
    if (state.website_new.by_sha256.empty()) {
        return nullptr;
    }
    return state.website_new.engines_of(state.website_new.scope, sha256);
}

}  // namespace mcd::gui
