#include "core/tracking/run_changes.h"

#include <algorithm>
#include <map>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "core/folder_workflow/run_records.h"
#include "core/folder_workflow/run_store.h"
#include "core/support/text.h"
#include "core/support/time_text.h"
#include "core/tracking/report_tracker.h"
#include "core/website_workflow/run_records.h"
#include "core/website_workflow/run_store.h"

namespace mcd::core {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> detected_engines(const std::optional<FileReport>& report) {
    std::vector<std::string> engines;
    if (report) {
        for (const EngineResult& result : report->detections()) {
            engines.push_back(result.engine);
        }
    }
    return engines;
}

bool contains(const std::vector<std::string>& items, const std::string& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

// The path as the user sees it below the run's folder; the whole path when it lies elsewhere.
std::string place_below(const fs::path& path, const fs::path& root) {
    const fs::path relative = path.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..") {
        return support::path_to_utf8(path);
    }
    return support::path_to_utf8(relative.generic_u8string());
}

RunFile folder_file(const FolderFileResult& record, const fs::path& root) {
    RunFile file;
    file.sha256 = record.sha256();
    for (const fs::path& path : record.paths) {
        file.places.push_back(place_below(path, root));
    }
    file.has_verdict = record.report.has_value();
    file.detected = detected_engines(record.report);
    return file;
}

std::vector<RunFile> folder_files(const std::vector<FolderFileResult>& records, const fs::path& root) {
    std::vector<RunFile> files;
    for (const FolderFileResult& record : records) {
        files.push_back(folder_file(record, root));
    }
    return files;
}

std::vector<RunFile> website_files(const std::vector<WebsiteFileResult>& records) {
    std::vector<RunFile> files;
    for (const WebsiteFileResult& record : records) {
        RunFile file;
        file.sha256 = record.sha256();
        file.places = record.all_urls();
        file.has_verdict = record.report.has_value();
        file.detected = detected_engines(record.report);
        files.push_back(std::move(file));
    }
    return files;
}

// Archives of one key in a history folder, the most recently written first (a rename keeps the time of
// the run's last save).
std::vector<fs::path> archives_of(const fs::path& history, const std::string& key) {
    std::vector<std::pair<fs::file_time_type, fs::path>> found;
    std::error_code ec;
    const std::string prefix = key + "-";
    for (fs::directory_iterator it(history, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code time_ec;
        const auto written = fs::last_write_time(it->path(), time_ec);
        if (name.rfind(prefix, 0) == 0 && it->path().extension() == ".json" && !time_ec) {
            found.emplace_back(written, it->path());
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<fs::path> paths;
    for (auto& [written, path] : found) {
        paths.push_back(std::move(path));
    }
    return paths;
}

}  // namespace

std::size_t RunChanges::new_count() const {
    std::size_t count = 0;
    for (const FileChanges& file : files) {
        count += file.new_engines.size();
    }
    return count;
}

std::size_t RunChanges::still_count() const {
    std::size_t count = 0;
    for (const FileChanges& file : files) {
        count += file.still.size();
    }
    return count;
}

std::size_t RunChanges::cleared_count() const {
    std::size_t count = 0;
    for (const FileChanges& file : files) {
        count += file.cleared.size();
    }
    return count;
}

Json RunChanges::as_json() const {
    Json list = Json::array();
    for (const FileChanges& file : files) {
        Json item = Json::object();
        item["sha256"] = file.sha256;
        item["path"] = file.place;
        item["previous_sha256"] = file.previous_sha256;
        item["new"] = file.new_engines;
        item["still"] = file.still;
        item["cleared"] = file.cleared;
        list.push_back(std::move(item));
    }
    return list;
}

std::vector<std::string> RunChanges::lines() const {
    if (!has_baseline) {
        return {};
    }
    std::string since = baseline_started;
    if (const auto moment = support::parse_iso(baseline_started)) {
        since = support::format_local(*moment, "%d.%m.%Y, %H:%M");
    }
    std::vector<std::string> lines{"Änderungen seit dem Lauf vom " + since + ": " +
                                   std::to_string(new_count()) + " neu, " + std::to_string(cleared_count()) +
                                   " bereinigt, " + std::to_string(still_count()) + " weiterhin."};
    const auto add = [&](const char* label, std::vector<std::string> FileChanges::*engines) {
        for (const FileChanges& file : files) {
            if (!(file.*engines).empty()) {
                lines.push_back(std::string("  ") + label + ": " + file.place + " – " +
                                support::joined(file.*engines));
            }
        }
    };
    add("Neu", &FileChanges::new_engines);
    add("Bereinigt", &FileChanges::cleared);
    add("Weiterhin", &FileChanges::still);
    return lines;
}

RunChanges compare_runs(const std::vector<RunFile>& current, const std::vector<RunFile>& previous) {
    RunChanges changes;
    std::map<std::string, const RunFile*> by_content;
    std::map<std::string, const RunFile*> by_place;
    for (const RunFile& file : previous) {
        by_content.emplace(file.sha256, &file);
        for (const std::string& place : file.places) {
            by_place.emplace(place, &file);
        }
    }
    for (const RunFile& file : current) {
        if (!file.has_verdict) {
            continue;
        }
        const RunFile* before = nullptr;
        if (const auto found = by_content.find(file.sha256); found != by_content.end()) {
            before = found->second;
        }
        for (auto place = file.places.begin(); before == nullptr && place != file.places.end(); ++place) {
            if (const auto found = by_place.find(*place); found != by_place.end()) {
                before = found->second;
            }
        }
        FileChanges item;
        item.sha256 = file.sha256;
        item.place = file.places.empty() ? file.sha256 : file.places.front();
        if (before != nullptr && before->sha256 != file.sha256) {
            item.previous_sha256 = before->sha256;
        }
        const std::vector<std::string> none;
        const std::vector<std::string>& then = before != nullptr ? before->detected : none;
        for (const std::string& engine : file.detected) {
            (contains(then, engine) ? item.still : item.new_engines).push_back(engine);
        }
        for (const std::string& engine : then) {
            if (!contains(file.detected, engine)) {
                item.cleared.push_back(engine);
            }
        }
        if (!item.new_engines.empty() || !item.still.empty() || !item.cleared.empty()) {
            changes.files.push_back(std::move(item));
        }
    }
    return changes;
}

RunBaseline folder_run_baseline(const fs::path& root, const FolderRunStore& store, std::stop_token stop) {
    // The newest completed run by its start time; runs started within one second share a run id, so the
    // archive names alone do not tell their order.
    std::optional<std::pair<std::string, fs::path>> newest;
    for (const fs::path& archive : archives_of(store.base_dir() / "history", store.key_for(root))) {
        const auto header = read_state_header(archive);
        if (!header || header->completed_at.empty()) {
            continue;
        }
        const auto full = read_folder_state_header(archive);
        const std::string started = full ? json_text(json_member(*full, "started_at")) : std::string();
        if (!newest || started > newest->first) {
            newest.emplace(started, archive);
        }
    }
    if (!newest) {
        return {};
    }
    const auto header = read_state_header(newest->second);
    if (!header) {
        return {};
    }
    // The earlier run's records one at a time, each kept only as far as the comparison needs it: a run of
    // many records would otherwise be held twice.
    const fs::path previous_root = support::utf8_to_path(header->root);
    RunBaseline baseline;
    std::unordered_map<std::string, std::size_t> position_of;
    const bool read =
        store.load_run_records(newest->second, [&](const std::string& key, FolderFileResult record) {
            if (stop.stop_requested()) {
                return false;
            }
            RunFile file = folder_file(record, previous_root);
            if (const auto found = position_of.find(key); found != position_of.end()) {
                baseline.files[found->second] = std::move(file);  // a later save of the same record
            } else {
                position_of.emplace(key, baseline.files.size());
                baseline.files.push_back(std::move(file));
            }
            return true;
        });
    if (!read) {
        return {};
    }
    baseline.found = true;
    baseline.started = newest->first;
    return baseline;
}

RunChanges folder_run_changes(const FolderRunResult& result, const RunBaseline& baseline) {
    if (!baseline.found) {
        return {};
    }
    RunChanges changes = compare_runs(folder_files(result.records, result.root), baseline.files);
    changes.has_baseline = true;
    changes.baseline_started = baseline.started;
    return changes;
}

RunChanges folder_run_changes(const FolderRunResult& result, const FolderRunStore& store) {
    return folder_run_changes(result, folder_run_baseline(result.root, store));
}

RunChanges website_run_changes(const WebsiteRunResult& result, const WebsiteScanStore& store) {
    const std::string key = store.state_path(result.base_url).stem().string();
    for (const fs::path& archive : archives_of(store.history_dir(), key)) {
        const auto payload = store.load_run(archive);
        if (!payload || json_text(json_member(*payload, "status")) != "completed") {
            continue;
        }
        std::vector<WebsiteFileResult> records;
        const Json& saved = json_member(*payload, "records");
        if (saved.is_array()) {
            for (const Json& record : saved) {
                if (record.is_object()) {
                    records.push_back(WebsiteFileResult::from_dict(record));
                }
            }
        }
        RunChanges changes = compare_runs(website_files(result.records), website_files(records));
        // Shown below the start address as the per-file lines show them; matched by the whole address.
        for (FileChanges& file : changes.files) {
            const std::string& base = result.base_url;
            if (!base.empty() && file.place.size() > base.size() &&
                file.place.compare(0, base.size(), base) == 0) {
                file.place = file.place.substr(base.size());
            }
        }
        changes.has_baseline = true;
        std::error_code ec;
        const auto written = fs::last_write_time(archive, ec);
        changes.baseline_started =
            ec ? std::string()
               : support::iso_local(std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                     std::chrono::file_clock::to_sys(written)));
        return changes;
    }
    return {};
}

void note_run_files(ReportTracker& tracker, const FolderRunResult& result) {
    for (const FolderFileResult& record : result.records) {
        if (record.detection_count() == 0) {
            continue;
        }
        std::vector<std::string> paths;
        for (const fs::path& path : record.paths) {
            paths.push_back(support::path_to_utf8(path));
        }
        tracker.note_file(record.sha256(), support::path_to_utf8(record.local_file.path.filename()), paths);
    }
}

void note_run_files(ReportTracker& tracker, const WebsiteRunResult& result) {
    for (const WebsiteFileResult& record : result.records) {
        if (record.detection_count() > 0) {
            tracker.note_file(record.sha256(), record.file_name(), record.all_urls());
        }
    }
}

}  // namespace mcd::core
