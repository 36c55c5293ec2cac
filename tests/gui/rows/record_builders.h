#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/folder_workflow/run_records.h"
#include "core/service/models.h"
#include "core/website_workflow/run_store.h"

namespace mcd::gui::testing {

// A report whose engines are given as (engine, category, detection name); version and date are filled.
inline core::FileReport report_of(const std::vector<std::vector<std::string>>& engines) {
    core::FileReport report;
    report.sha256 = std::string(64, 'a');
    report.permalink = "https://www.virustotal.com/gui/file/" + report.sha256;
    for (const auto& e : engines) {
        report.engines.push_back({e.at(0), e.at(1), e.at(2), "blacklist", "1.0", "20261201"});
    }
    return report;
}

inline core::FolderFileResult folder_record(const std::string& path, const std::string& sha,
                                            const std::string& status,
                                            std::optional<core::FileReport> report = std::nullopt) {
    core::FolderFileResult record;
    record.local_file.path = path;
    record.local_file.sha256 = sha;
    record.local_file.signature_status = "Nicht signiert";
    record.paths = {path};
    record.status = status;
    record.report = std::move(report);
    return record;
}

inline core::WebsiteFileResult website_record(const std::string& url, const std::string& sha,
                                              const std::string& status,
                                              std::optional<core::FileReport> report = std::nullopt) {
    core::WebsiteFileResult record;
    record.source_url = url;
    if (!sha.empty()) {
        core::LocalFileInfo file;
        file.path = "/cache/" + url.substr(url.rfind('/') + 1);
        file.sha256 = sha;
        record.local_file = file;
    }
    record.status = status;
    record.report = std::move(report);
    return record;
}

}  // namespace mcd::gui::testing
