#include "service_state.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include <openssl/rand.h>

namespace mcd::standin {
namespace {

std::int64_t now_seconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::string random_hex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) {
        throw std::runtime_error("no random bytes");
    }
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 0x0f];
    }
    return text;
}

Json report_of(const std::string& sha256, const FileProfile& profile) {
    Json attributes = Json::object();
    if (!profile.meaningful_name.empty()) {
        attributes["meaningful_name"] = profile.meaningful_name;
    }
    attributes["names"] = profile.names;
    attributes["sha256"] = sha256;
    if (profile.last_analysis_date) {
        attributes["last_analysis_date"] = *profile.last_analysis_date;
    }
    attributes["last_analysis_stats"] = stats_of(profile.results);
    attributes["last_analysis_results"] = profile.results;
    for (const auto& [key, value] : profile.extra_attributes.items()) {
        if (value.is_null()) {
            attributes.erase(key);
        } else {
            attributes[key] = value;
        }
    }
    Json data = Json::object();
    data["id"] = sha256;
    data["type"] = "file";
    data["attributes"] = std::move(attributes);
    return Json{{"data", std::move(data)}};
}

}  // namespace

ServiceState::ServiceState(Fixture fixture, int polls_to_complete)
    : fixture_(std::move(fixture)), polls_to_complete_(std::max(1, polls_to_complete)) {
    for (const auto& [sha, file] : fixture_.files) {
        if (file.known) {
            known_[sha] = KnownFile{file.profile, 0};
        }
    }
}

std::optional<Json> ServiceState::file_report(const std::string& sha256) const {
    const std::string key = ascii_lower(sha256);
    const std::lock_guard lock(mutex_);
    const auto it = known_.find(key);
    if (it == known_.end()) {
        return std::nullopt;
    }
    return report_of(key, it->second.profile);
}

std::optional<std::string> ServiceState::start_reanalysis(const std::string& sha256) {
    const std::string key = ascii_lower(sha256);
    const std::lock_guard lock(mutex_);
    if (known_.find(key) == known_.end()) {
        return std::nullopt;
    }
    return new_analysis(key);
}

std::string ServiceState::new_analysis(const std::string& sha256) {
    // Readable ids help when reading a request log; they carry the start of the file's hash.
    const std::string id = "analysis-" + std::to_string(++analysis_counter_) + "-" + sha256.substr(0, 16);
    analyses_[id] = Analysis{sha256, now_seconds(), 0, false};
    return id;
}

std::optional<Json> ServiceState::poll_analysis(const std::string& analysis_id) {
    const std::lock_guard lock(mutex_);
    const auto it = analyses_.find(analysis_id);
    if (it == analyses_.end()) {
        return std::nullopt;
    }
    Analysis& analysis = it->second;
    KnownFile& file = known_.at(analysis.sha256);
    analysis.polls += 1;

    std::string status;
    if (analysis.polls >= polls_to_complete_) {
        status = file.profile.analysis_outcome;
    } else {
        status = analysis.polls == 1 ? "queued" : "in-progress";
    }
    const bool completed = status == "completed";
    if (completed && !analysis.finished) {
        analysis.finished = true;
        file.profile.last_analysis_date = now_seconds();
    }

    Json attributes = Json::object();
    attributes["date"] = analysis.date;
    attributes["status"] = status;
    attributes["stats"] = completed ? stats_of(file.profile.results) : stats_of(Json::object());
    attributes["results"] = completed ? file.profile.results : Json::object();
    Json data = Json::object();
    data["id"] = analysis_id;
    data["type"] = "analysis";
    data["attributes"] = std::move(attributes);
    Json file_info = Json::object();
    file_info["sha256"] = analysis.sha256;
    if (file.size > 0) {
        file_info["size"] = file.size;
    }
    Json body = Json::object();
    body["data"] = std::move(data);
    body["meta"] = Json{{"file_info", std::move(file_info)}};
    return body;
}

FileProfile ServiceState::profile_for_upload(const UploadedFile& upload) const {
    if (const auto it = fixture_.files.find(upload.sha256); it != fixture_.files.end()) {
        return it->second.profile;
    }
    for (const UploadRule& rule : fixture_.upload_rules) {
        const bool name_ok = rule.file_name.empty() || rule.file_name == upload.file_name;
        const bool content_ok = rule.contains.empty() || upload.head.find(rule.contains) != std::string::npos;
        if (name_ok && content_ok) {
            return rule.profile;
        }
    }
    FileProfile clean;
    clean.results = fixture_.default_results;
    return clean;
}

std::string ServiceState::register_upload(const UploadedFile& upload) {
    const std::lock_guard lock(mutex_);
    auto it = known_.find(upload.sha256);
    if (it == known_.end()) {
        FileProfile profile = profile_for_upload(upload);
        if (profile.names.empty() && !upload.file_name.empty()) {
            profile.names.push_back(upload.file_name);
        }
        if (profile.meaningful_name.empty()) {
            profile.meaningful_name = upload.file_name;
        }
        profile.last_analysis_date = now_seconds();
        it = known_.emplace(upload.sha256, KnownFile{std::move(profile), upload.size}).first;
    } else {
        std::vector<std::string>& names = it->second.profile.names;
        if (!upload.file_name.empty() &&
            std::find(names.begin(), names.end(), upload.file_name) == names.end()) {
            names.push_back(upload.file_name);
        }
        it->second.size = upload.size;
    }
    return new_analysis(upload.sha256);
}

std::string ServiceState::new_upload_token() {
    std::string token = random_hex(16);
    const std::lock_guard lock(mutex_);
    upload_tokens_.insert(token);
    return token;
}

bool ServiceState::consume_upload_token(const std::string& token) {
    const std::lock_guard lock(mutex_);
    return upload_tokens_.erase(token) == 1;
}

}  // namespace mcd::standin
