#include "fixture.h"

#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace mcd::standin {
namespace {

constexpr std::array<const char*, 8> STANDARD_CATEGORIES = {
    "harmless", "type-unsupported", "suspicious", "confirmed-timeout",
    "timeout",  "failure",          "malicious",  "undetected"};

struct DefaultEngine {
    const char* key;
    const char* version;
};

// A handful of engines so that a clean report looks like one.
constexpr std::array<DefaultEngine, 8> BUILT_IN_ENGINES = {{{"Avast", "23.9.8494.0"},
                                                            {"AVG", "23.9.8494.0"},
                                                            {"Avira", "8.3.3.16"},
                                                            {"BitDefender", "7.2"},
                                                            {"ESET-NOD32", "28400"},
                                                            {"Kaspersky", "22.0.1.28"},
                                                            {"Microsoft", "1.1.23110.2"},
                                                            {"Sophos", "2.4.3.0"}}};

constexpr const char* DEFAULT_ENGINE_VERSION = "1.0";
constexpr const char* DEFAULT_ENGINE_UPDATE = "20250301";
constexpr const char* DEFAULT_METHOD = "blacklist";

[[noreturn]] void invalid(const std::string& where, const std::string& what) {
    throw std::runtime_error("fixture: " + where + ": " + what);
}

Json default_result_object(const std::string& key, const std::string& version) {
    Json defaults = Json::object();
    defaults["engine_name"] = key;
    defaults["engine_version"] = version;
    defaults["engine_update"] = DEFAULT_ENGINE_UPDATE;
    return defaults;
}

Json default_results_from(const Json& list, const std::string& where) {
    if (!list.is_array()) {
        invalid(where, "must be a list");
    }
    Json results = Json::object();
    for (const Json& entry : list) {
        if (entry.is_string()) {
            const auto key = entry.get<std::string>();
            results[key] = make_engine_result(key, Json("undetected"),
                                              default_result_object(key, DEFAULT_ENGINE_VERSION));
        } else if (entry.is_object() && entry.contains("key") && entry["key"].is_string()) {
            const auto key = entry["key"].get<std::string>();
            Json engine = entry;
            engine.erase("key");
            if (!engine.contains("category")) {
                engine["category"] = "undetected";
            }
            results[key] =
                make_engine_result(key, engine, default_result_object(key, DEFAULT_ENGINE_VERSION));
        } else {
            invalid(where, "entries are engine names or objects with \"key\"");
        }
    }
    return results;
}

FileProfile file_profile_from(const Json& entry, const Json& default_results, const std::string& where) {
    if (!entry.is_object()) {
        invalid(where, "must be an object");
    }
    FileProfile profile;
    if (const auto it = entry.find("names"); it != entry.end()) {
        if (!it->is_array()) {
            invalid(where, "\"names\" must be a list of texts");
        }
        for (const Json& name : *it) {
            if (!name.is_string()) {
                invalid(where, "\"names\" must be a list of texts");
            }
            profile.names.push_back(name.get<std::string>());
        }
    }
    profile.meaningful_name = entry.value("meaningful_name", std::string());
    if (const auto it = entry.find("last_analysis_date"); it != entry.end() && !it->is_null()) {
        if (!it->is_number_integer()) {
            invalid(where, "\"last_analysis_date\" must be a whole number");
        }
        profile.last_analysis_date = it->get<std::int64_t>();
    }
    const bool with_defaults = entry.value("with_default_engines", false);
    if (const auto it = entry.find("engines"); it != entry.end()) {
        if (!it->is_object()) {
            invalid(where, "\"engines\" must be an object of engine key to result");
        }
        for (const auto& [key, value] : it->items()) {
            const Json defaults = default_results.contains(key)
                                      ? default_results[key]
                                      : default_result_object(key, DEFAULT_ENGINE_VERSION);
            profile.results[key] = make_engine_result(key, value, defaults);
        }
        if (with_defaults) {
            for (const auto& [key, value] : default_results.items()) {
                if (!profile.results.contains(key)) {
                    profile.results[key] = value;
                }
            }
        }
    } else {
        profile.results = default_results;
    }
    if (const auto it = entry.find("extra_attributes"); it != entry.end()) {
        if (!it->is_object()) {
            invalid(where, "\"extra_attributes\" must be an object");
        }
        profile.extra_attributes = *it;
    }
    profile.analysis_outcome = entry.value("analysis_outcome", std::string("completed"));
    return profile;
}

}  // namespace

std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

Json make_engine_result(const std::string& key, const Json& written, const Json& defaults) {
    Json given = written.is_string() ? Json{{"category", written}} : written;
    if (!given.is_object()) {
        invalid("engine " + key, "must be a category text or an object");
    }
    const auto pick = [&](const char* member, const Json& fallback) {
        if (const auto it = given.find(member); it != given.end()) {
            return *it;
        }
        if (const auto it = defaults.find(member); it != defaults.end()) {
            return *it;
        }
        return fallback;
    };
    Json result = Json::object();
    result["category"] = pick("category", Json("undetected"));
    result["engine_name"] = pick("engine_name", Json(key));
    result["engine_version"] = pick("engine_version", Json(DEFAULT_ENGINE_VERSION));
    result["engine_update"] = pick("engine_update", Json(DEFAULT_ENGINE_UPDATE));
    result["method"] = pick("method", Json(DEFAULT_METHOD));
    result["result"] = pick("result", Json(nullptr));
    return result;
}

Json stats_of(const Json& results) {
    Json stats = Json::object();
    for (const char* category : STANDARD_CATEGORIES) {
        stats[category] = 0;
    }
    for (const auto& [key, value] : results.items()) {
        const auto it = value.find("category");
        if (it == value.end() || !it->is_string()) {
            continue;
        }
        const auto category = it->get<std::string>();
        stats[category] = (stats.contains(category) ? stats[category].get<int>() : 0) + 1;
    }
    return stats;
}

Fixture default_fixture(const Json& default_results) {
    Fixture fixture;
    if (!default_results.is_null()) {
        fixture.default_results = default_results;
        return fixture;
    }
    for (const auto& engine : BUILT_IN_ENGINES) {
        fixture.default_results[engine.key] = make_engine_result(
            engine.key, Json("undetected"), default_result_object(engine.key, engine.version));
    }
    return fixture;
}

Fixture load_fixture(const std::filesystem::path& path, const Json& default_results) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("fixture: cannot read " + path.string());
    }
    std::stringstream text;
    text << in.rdbuf();
    Json root;
    try {
        root = Json::parse(text.str());
    } catch (const nlohmann::json::exception& error) {
        throw std::runtime_error("fixture: " + path.string() + " is not valid JSON: " + error.what());
    }
    try {
        return fixture_from_json(root, default_results);
    } catch (const nlohmann::json::exception& error) {
        throw std::runtime_error("fixture: " + path.string() + ": unexpected value: " + error.what());
    }
}

Fixture fixture_from_json(const Json& root, const Json& default_results) {
    if (!root.is_object()) {
        invalid("top level", "must be a JSON object");
    }
    Fixture fixture = default_fixture(default_results);
    if (const auto it = root.find("default_engines"); it != root.end()) {
        fixture.default_results = default_results_from(*it, "default_engines");
    }
    if (const auto it = root.find("files"); it != root.end()) {
        if (!it->is_object()) {
            invalid("files", "must be an object keyed by SHA-256");
        }
        for (const auto& [sha, entry] : it->items()) {
            const std::string where = "files." + sha;
            FixtureFile file{file_profile_from(entry, fixture.default_results, where),
                             entry.value("known", true)};
            fixture.files[ascii_lower(sha)] = std::move(file);
        }
    }
    if (const auto it = root.find("uploads"); it != root.end()) {
        if (!it->is_array()) {
            invalid("uploads", "must be a list of rules");
        }
        std::size_t index = 0;
        for (const Json& entry : *it) {
            const std::string where = "uploads[" + std::to_string(index++) + "]";
            UploadRule rule{entry.value("file_name", std::string()), entry.value("contains", std::string()),
                            file_profile_from(entry, fixture.default_results, where)};
            if (rule.file_name.empty() && rule.contains.empty()) {
                invalid(where, "needs \"file_name\" or \"contains\"");
            }
            if (rule.contains.size() > CONTENT_MARKER_WINDOW) {
                invalid(where, "\"contains\" is too long");
            }
            fixture.upload_rules.push_back(std::move(rule));
        }
    }
    fixture.http_upload_url = root.value("upload_url_scheme", std::string("https")) == "http";
    return fixture;
}

}  // namespace mcd::standin

namespace mcd::standin {

Json engines_from_report(const Json& report, int count) {
    const Json* results = &report;
    for (const char* member : {"data", "attributes", "last_analysis_results"}) {
        if (!results->is_object() || !results->contains(member)) {
            throw std::runtime_error("engine template: no data.attributes.last_analysis_results");
        }
        results = &(*results)[member];
    }
    if (!results->is_object() || results->empty()) {
        throw std::runtime_error("engine template: no engine results");
    }
    std::vector<std::pair<std::string, const Json*>> listed;
    for (auto it = results->begin(); it != results->end(); ++it) {
        listed.emplace_back(it.key(), &it.value());
    }
    Json engines = Json::object();
    const std::size_t size = listed.size();
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        const auto& [key, value] = listed[i % size];
        const std::string name = i < size ? key : key + "-" + std::to_string(i / size + 1);
        Json result = *value;
        result["engine_name"] = name;
        engines[name] = make_engine_result(name, result, result);
    }
    return engines;
}

}  // namespace mcd::standin
