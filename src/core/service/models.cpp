#include "core/service/models.h"
#include "core/service/record_status.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "core/setup/config.h"
#include "core/support/text.h"
#include "core/support/time_text.h"

namespace mcd::core {

namespace {

std::optional<long long> whole_number(const Json& value) {
    if (value.is_number_unsigned()) {
        // Beyond the signed range the value would wrap to a negative number: hold it at the largest.
        const auto n = value.get<unsigned long long>();
        return n > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(n);
    }
    if (value.is_number_integer()) {
        return value.get<long long>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && std::fabs(d) < 9e18) {
            return static_cast<long long>(std::trunc(d));
        }
        return std::nullopt;
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (value.is_string()) {
        return support::whole_number_text(value.get<std::string>());
    }
    return std::nullopt;
}

ReportStats read_stats(const Json& value) {
    ReportStats stats;
    if (!value.is_object()) {
        return stats;
    }
    for (const auto& [key, count] : value.items()) {
        if (auto n = whole_number(count)) {
            stats.emplace_back(key, *n);
        }
    }
    return stats;
}

std::uint64_t size_value(const Json& value) {
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>();
    }
    if (value.is_number_integer()) {
        const auto signed_value = value.get<long long>();
        return signed_value > 0 ? static_cast<std::uint64_t>(signed_value) : 0;
    }
    if (value.is_number_float()) {
        const auto real = value.get<double>();
        return real > 0 ? static_cast<std::uint64_t>(real) : 0;
    }
    return 0;
}

}  // namespace

Json LocalFileInfo::as_dict() const {
    Json file = Json::object();
    file["path"] = support::path_to_utf8(path);
    file["sha256"] = sha256;
    file["size"] = size;
    file["signature_status"] = signature_status;
    file["signer"] = signer;
    return file;
}

LocalFileInfo LocalFileInfo::from_dict(const Json& payload) {
    LocalFileInfo info;
    info.path = support::utf8_to_path(json_text(json_member(payload, "path")));
    info.sha256 = json_text(json_member(payload, "sha256"));
    info.size = size_value(json_member(payload, "size"));
    const std::string signature_status = json_text(json_member(payload, "signature_status"));
    info.signature_status = signature_status.empty() ? "Nicht geprüft" : signature_status;
    info.signer = json_text(json_member(payload, "signer"));
    return info;
}

std::string verdict_of(const FileReport& report) {
    return report.detection_count() > 0 ? "warning" : "clean";
}

bool is_settled_status(std::string_view status) {
    return RecordStatus::from_word(status).settled();
}

const Json& json_member(const Json& object, const char* name) {
    static const Json none;
    if (!object.is_object()) {
        return none;
    }
    const auto found = object.find(name);
    return found == object.end() ? none : *found;
}

long long json_integer(const Json& object, const char* name) {
    const Json& found = json_member(object, name);
    if (!found.is_number()) {
        return 0;
    }
    return found.is_number_float() ? static_cast<long long>(found.get<double>()) : found.get<long long>();
}

std::string json_text(const Json& value) {
    if (value.is_null()) {
        return {};
    }
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? "True" : "False";
    }
    return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

std::string EngineResult::category_de() const {
    if (category == "malicious")
        return "Fund";
    if (category == "suspicious")
        return "Verdächtig";
    if (category == "undetected")
        return "Sauber";
    if (category == "harmless")
        return "Harmlos";
    if (category == "timeout" || category == "confirmed-timeout")
        return "Zeitüberschreitung";
    if (category == "failure")
        return "Fehler";
    if (category == "type-unsupported")
        return "Nicht unterstützt";
    if (category.empty())
        return "Unbekannt";
    return category;
}

std::string analysis_status_label(std::string_view status) {
    if (status == "queued")
        return "in der Warteschlange";
    if (status == "in-progress")
        return "in Bearbeitung";
    if (status == "completed")
        return "abgeschlossen";
    if (status == "failed")
        return "fehlgeschlagen";
    if (status == "error")
        return "mit Fehler beendet";
    return std::string(status);
}

void sort_engines(std::vector<EngineResult>& engines) {
    std::vector<std::pair<std::string, EngineResult>> keyed;
    keyed.reserve(engines.size());
    for (auto& engine : engines) {
        keyed.emplace_back(support::casefold(engine.engine), std::move(engine));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        const bool a_first = a.second.is_detection();
        const bool b_first = b.second.is_detection();
        if (a_first != b_first) {
            return a_first;
        }
        return a.first < b.first;
    });
    engines.clear();
    for (auto& [key, engine] : keyed) {
        engines.push_back(std::move(engine));
    }
}

FileReport FileReport::from_api(const Json& payload) {
    const Json& data = json_member(payload, "data");
    const Json& attributes = json_member(data, "attributes");
    FileReport report;
    report.sha256 = json_text(json_member(data, "id"));
    if (report.sha256.empty()) {
        report.sha256 = json_text(json_member(attributes, "sha256"));
    }
    report.file_name = json_text(json_member(attributes, "meaningful_name"));
    if (report.file_name.empty()) {
        const Json& names = json_member(attributes, "names");
        if (names.is_array() && !names.empty()) {
            report.file_name = json_text(names.back());
        }
    }
    if (report.file_name.empty()) {
        report.file_name = report.sha256;
    }
    const Json& results = json_member(attributes, "last_analysis_results");
    if (results.is_object()) {
        for (const auto& [key, value] : results.items()) {
            EngineResult engine;
            engine.engine = json_text(json_member(value, "engine_name"));
            if (engine.engine.empty()) {
                engine.engine = key;
            }
            engine.category = json_text(json_member(value, "category"));
            engine.result = json_text(json_member(value, "result"));
            engine.method = json_text(json_member(value, "method"));
            engine.version = json_text(json_member(value, "engine_version"));
            engine.update = json_text(json_member(value, "engine_update"));
            report.engines.push_back(std::move(engine));
        }
    }
    sort_engines(report.engines);
    const Json& date = json_member(attributes, "last_analysis_date");
    if (!date.is_null()) {
        report.last_analysis_date = whole_number(date);
    }
    report.stats = read_stats(json_member(attributes, "last_analysis_stats"));
    report.permalink = vt_report_base() + "/" + report.sha256;
    return report;
}

Json FileReport::as_dict() const {
    Json stats_object = Json::object();
    for (const auto& [key, count] : stats) {
        stats_object[key] = count;
    }
    Json engine_list = Json::array();
    for (const auto& engine : engines) {
        engine_list.push_back(Json{{"engine", engine.engine},
                                   {"category", engine.category},
                                   {"result", engine.result},
                                   {"method", engine.method},
                                   {"version", engine.version},
                                   {"update", engine.update}});
    }
    Json saved = Json::object();
    saved["sha256"] = sha256;
    saved["file_name"] = file_name;
    saved["last_analysis_date"] = last_analysis_date ? Json(*last_analysis_date) : Json(nullptr);
    saved["stats"] = std::move(stats_object);
    saved["engines"] = std::move(engine_list);
    saved["permalink"] = permalink;
    return saved;
}

std::optional<FileReport> report_from_saved(const Json& saved) {
    if (!saved.is_object() || saved.empty()) {
        return std::nullopt;
    }
    FileReport report;
    report.sha256 = json_text(json_member(saved, "sha256"));
    report.file_name = json_text(json_member(saved, "file_name"));
    report.permalink = json_text(json_member(saved, "permalink"));
    const Json& date = json_member(saved, "last_analysis_date");
    if (!date.is_null()) {
        report.last_analysis_date = whole_number(date);
    }
    report.stats = read_stats(json_member(saved, "stats"));
    const Json& engines = json_member(saved, "engines");
    if (engines.is_array()) {
        for (const Json& element : engines) {
            if (!element.is_object()) {
                continue;
            }
            report.engines.push_back(EngineResult{
                json_text(json_member(element, "engine")), json_text(json_member(element, "category")),
                json_text(json_member(element, "result")), json_text(json_member(element, "method")),
                json_text(json_member(element, "version")), json_text(json_member(element, "update"))});
        }
    }
    return report;
}

std::vector<EngineResult> FileReport::detections() const {
    std::vector<EngineResult> found;
    std::copy_if(engines.begin(), engines.end(), std::back_inserter(found),
                 [](const EngineResult& e) { return e.is_detection(); });
    return found;
}

std::size_t FileReport::detection_count() const {
    return static_cast<std::size_t>(std::count_if(engines.begin(), engines.end(),
                                                  [](const EngineResult& e) { return e.is_detection(); }));
}

std::string FileReport::last_analysis_text() const {
    if (!last_analysis_date || *last_analysis_date == 0) {
        return "Unbekannt";
    }
    return support::format_local(support::from_unix_seconds(*last_analysis_date), "%d.%m.%Y, %H:%M");
}

std::string size_text(std::uint64_t size) {
    static constexpr const char* units[] = {"B", "KB", "MB", "GB"};
    double value = static_cast<double>(size);
    std::size_t unit = 0;
    while (unit < 3 && value >= 1024.0) {
        value /= 1024.0;
        ++unit;
    }
    if (unit == 0) {
        return std::to_string(size) + " B";
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f %s", value, units[unit]);
    return buffer;
}

std::string LocalFileInfo::size_text() const {
    return core::size_text(size);
}

}  // namespace mcd::core
