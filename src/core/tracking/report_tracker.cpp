#include "core/tracking/report_tracker.h"

#include <algorithm>
#include <system_error>

#include "core/setup/config.h"
#include "core/support/damaged_file.h"
#include "core/support/json_file.h"
#include "core/support/logging.h"
#include "core/support/text.h"
#include "core/vendor/contacts.h"

namespace mcd::core {

namespace fs = std::filesystem;

namespace {

constexpr int SCHEMA_VERSION = 1;
// The timeline keeps this many answers per file; older ones say nothing the events do not.
constexpr std::size_t MAX_CHECKS = 100;
constexpr long long SECONDS_PER_DAY = 86400;

bool is_clean_category(const std::string& category) {
    return category == "undetected" || category == "harmless";
}

std::string detection_text(const EngineResult& result) {
    return result.result.empty() ? result.category_de() : result.result;
}

std::optional<long long> date_member(const Json& object, const char* name) {
    const Json& value = json_member(object, name);
    return value.is_number_integer() ? std::optional<long long>(value.get<long long>()) : std::nullopt;
}

Json date_value(const std::optional<long long>& date) {
    return date ? Json(*date) : Json(nullptr);
}

std::vector<std::string> text_list(const Json& value) {
    std::vector<std::string> texts;
    if (value.is_array()) {
        for (const Json& item : value) {
            if (item.is_string()) {
                texts.push_back(item.get<std::string>());
            }
        }
    }
    return texts;
}

Json new_file(const std::string& display_name) {
    Json file = Json::object();
    file["display_name"] = display_name;
    file["paths"] = Json::array();
    file["last_checked_at"] = "";
    file["last_analysis_date"] = nullptr;
    file["reanalysis_requested_at"] = "";
    file["checks"] = Json::array();
    file["entries"] = Json::object();
    return file;
}

Json new_entry(const std::string& engine, const std::string& detection) {
    Json entry = Json::object();
    entry["engine"] = engine;
    entry["vendor"] = contact_for(engine).display_name;
    entry["first_detection"] = detection;
    entry["events"] = Json::array();
    return entry;
}

TrackedEntry entry_of(const std::string& sha256, const Json& file, const Json& entry) {
    TrackedEntry tracked;
    tracked.sha256 = sha256;
    tracked.display_name = json_text(json_member(file, "display_name"));
    tracked.paths = text_list(json_member(file, "paths"));
    tracked.engine = json_text(json_member(entry, "engine"));
    tracked.vendor = json_text(json_member(entry, "vendor"));
    tracked.first_detection = json_text(json_member(entry, "first_detection"));
    const Json& events = json_member(entry, "events");
    if (events.is_array()) {
        for (const Json& event : events) {
            if (event.is_object()) {
                tracked.events.push_back(TrackingEvent::from_dict(event));
            }
        }
    }
    return tracked;
}

TrackedFile file_of(const std::string& sha256, const Json& file) {
    TrackedFile tracked;
    tracked.sha256 = sha256;
    tracked.display_name = json_text(json_member(file, "display_name"));
    tracked.paths = text_list(json_member(file, "paths"));
    tracked.last_checked_at = json_text(json_member(file, "last_checked_at"));
    tracked.last_analysis_date = date_member(file, "last_analysis_date");
    tracked.reanalysis_requested_at = json_text(json_member(file, "reanalysis_requested_at"));
    const Json& checks = json_member(file, "checks");
    if (checks.is_array()) {
        for (const Json& check : checks) {
            TrackedCheck item;
            item.at = json_text(json_member(check, "at"));
            item.last_analysis_date = date_member(check, "last_analysis_date");
            item.detected = text_list(json_member(check, "detected"));
            item.clean = text_list(json_member(check, "clean"));
            tracked.checks.push_back(std::move(item));
        }
    }
    const Json& entries = json_member(file, "entries");
    if (entries.is_object()) {
        for (const auto& [engine, entry] : entries.items()) {
            if (entry.is_object()) {
                tracked.entries.push_back(entry_of(sha256, file, entry));
            }
        }
    }
    return tracked;
}

// The current state of a saved entry: the kind of its last event.
std::string state_of(const Json& entry) {
    const Json& events = json_member(entry, "events");
    if (!events.is_array() || events.empty()) {
        return std::string(EVENT_DETECTED);
    }
    return json_text(json_member(events.back(), "event"));
}

std::optional<support::TimePoint> moment_of(const std::string& text) {
    return text.empty() ? std::nullopt : support::parse_iso(text);
}

// The earliest due point after `served` (or after the sending when nothing was served since).
support::TimePoint first_unserved(support::TimePoint sent, std::optional<support::TimePoint> served) {
    const auto at_day = [&](long long days) { return sent + std::chrono::seconds(days * SECONDS_PER_DAY); };
    for (const int days : RECHECK_DAYS) {
        if (!served || at_day(days) > *served) {
            return at_day(days);
        }
    }
    long long days = RECHECK_DAYS.back();
    while (at_day(days) <= *served) {
        days += RECHECK_REPEAT_DAYS;
    }
    return at_day(days);
}

// When the file was last looked at: an answer read or a reanalysis asked for.
std::optional<support::TimePoint> served_at(const Json& file) {
    const auto checked = moment_of(json_text(json_member(file, "last_checked_at")));
    const auto reanalysed = moment_of(json_text(json_member(file, "reanalysis_requested_at")));
    if (checked && reanalysed) {
        return std::max(*checked, *reanalysed);
    }
    return checked ? checked : reanalysed;
}

std::optional<support::TimePoint> last_sent_at(const Json& entry) {
    const Json& events = json_member(entry, "events");
    if (!events.is_array()) {
        return std::nullopt;
    }
    for (auto event = events.rbegin(); event != events.rend(); ++event) {
        if (json_text(json_member(*event, "event")) == EVENT_SENT) {
            return moment_of(json_text(json_member(*event, "at")));
        }
    }
    return std::nullopt;
}

bool is_open_state(const std::string& state) {
    return state == EVENT_SENT || state == EVENT_NO_RESPONSE;
}

}  // namespace

std::optional<std::string> send_channel(std::string_view text) {
    const std::string wanted = support::casefold(support::trim(text));
    for (const std::string_view channel : SEND_CHANNELS) {
        if (support::casefold(channel) == wanted) {
            return std::string(channel);
        }
    }
    return std::nullopt;
}

ReportTracker::ReportTracker(fs::path path, support::Clock* clock)
    : path_(path.empty() ? data_dir() / "report-tracking.json" : std::move(path)),
      clock_(clock != nullptr ? clock : &support::real_clock()) {}

std::string ReportTracker::now_text() const {
    return support::iso_local(clock_->now());
}

Json& ReportTracker::load() {
    std::error_code ec;
    const auto size = fs::file_size(path_, ec);
    const auto mtime = ec ? fs::file_time_type() : fs::last_write_time(path_, ec);
    const bool exists = !ec;
    if (loaded_ && exists && stamp_ && stamp_->first == size && stamp_->second == mtime) {
        return data_;
    }
    if (loaded_ && !exists && !stamp_) {
        return data_;
    }
    data_ = Json::object();
    damaged_ = false;
    if (exists) {
        auto parsed = support::read_json_file(path_);
        if (parsed && parsed->is_object() && json_member(*parsed, "files").is_object()) {
            data_ = std::move(*parsed);
        } else if (size > 0) {
            damaged_ = true;
        }
        stamp_ = std::make_pair(size, mtime);
    } else {
        stamp_.reset();
    }
    if (!data_.contains("schema_version")) {
        data_["schema_version"] = SCHEMA_VERSION;
    }
    if (!json_member(data_, "files").is_object()) {
        data_["files"] = Json::object();
    }
    loaded_ = true;
    return data_;
}

void ReportTracker::write() {
    if (damaged_) {
        // The user's history is not thrown away with a file that did not parse: it stays beside.
        support::keep_damaged_file(path_, clock_->now());
        damaged_ = false;
    }
    if (path_.has_parent_path()) {
        fs::create_directories(path_.parent_path());
    }
    support::write_json_file(path_, data_);
    std::error_code ec;
    const auto size = fs::file_size(path_, ec);
    const auto mtime = ec ? fs::file_time_type() : fs::last_write_time(path_, ec);
    if (!ec) {
        stamp_ = std::make_pair(size, mtime);
    }
}

std::vector<TrackingChange> ReportTracker::observe(const FileReport& report) {
    const std::string sha256 = support::to_lower_ascii(report.sha256);
    if (sha256.empty()) {
        return {};
    }
    const std::lock_guard lock(mutex_);
    Json& files = load()["files"];
    const auto detections = report.detections();
    if (!files.contains(sha256)) {
        if (detections.empty()) {
            return {};
        }
        files[sha256] = new_file(report.file_name);
    }
    Json& file = files[sha256];
    const std::string now = now_text();
    const auto known = date_member(file, "last_analysis_date");
    const bool stale = report.last_analysis_date && known && *report.last_analysis_date < *known;
    file["last_checked_at"] = now;
    std::vector<TrackingChange> changes;
    if (stale) {
        write();
        return changes;
    }
    if (report.last_analysis_date) {
        file["last_analysis_date"] = *report.last_analysis_date;
    }
    if (json_text(json_member(file, "display_name")).empty() && !report.file_name.empty()) {
        file["display_name"] = report.file_name;
    }
    const std::string display_name = json_text(json_member(file, "display_name"));
    const auto record = [&](Json& entry, const std::string& engine, std::string_view kind,
                            const std::string& detection) {
        TrackingEvent event;
        event.kind = std::string(kind);
        event.at = now;
        event.last_analysis_date = report.last_analysis_date;
        event.detection = detection;
        entry["events"].push_back(event.as_dict());
        changes.push_back({sha256, display_name, engine, event.kind, report.last_analysis_date});
    };

    Json& entries = file["entries"];
    Json check = Json::object();
    check["at"] = now;
    check["last_analysis_date"] = date_value(report.last_analysis_date);
    check["detected"] = Json::array();
    check["clean"] = Json::array();
    for (const EngineResult& result : report.engines) {
        const bool detects = result.is_detection();
        if (detects && !entries.contains(result.engine)) {
            entries[result.engine] = new_entry(result.engine, detection_text(result));
            record(entries[result.engine], result.engine, EVENT_DETECTED, detection_text(result));
        } else if (entries.contains(result.engine)) {
            Json& entry = entries[result.engine];
            const std::string state = state_of(entry);
            if (detects && state == EVENT_CLEARED) {
                record(entry, result.engine, EVENT_DETECTED_AGAIN, detection_text(result));
            } else if (detects && state == EVENT_SENT) {
                // Only an analysis made after the sending says the vendor has not acted.
                const auto sent = last_sent_at(entry);
                const auto analysed =
                    report.last_analysis_date
                        ? std::optional(support::from_unix_seconds(*report.last_analysis_date))
                        : std::nullopt;
                if (sent && analysed && *analysed >= *sent &&
                    clock_->now() - *sent >= std::chrono::hours(24 * NO_RESPONSE_DAYS)) {
                    record(entry, result.engine, EVENT_NO_RESPONSE, {});
                }
            } else if (!detects && is_clean_category(result.category) && state != EVENT_CLEARED) {
                record(entry, result.engine, EVENT_CLEARED, {});
            }
        } else {
            continue;
        }
        if (detects) {
            check["detected"].push_back(result.engine);
        } else if (is_clean_category(result.category)) {
            check["clean"].push_back(result.engine);
        }
    }
    Json& checks = file["checks"];
    checks.push_back(std::move(check));
    while (checks.size() > MAX_CHECKS) {
        checks.erase(checks.begin());
    }
    write();
    return changes;
}

void ReportTracker::note_file(const std::string& sha256, const std::string& display_name,
                              const std::vector<std::string>& paths) {
    const std::lock_guard lock(mutex_);
    Json& files = load()["files"];
    const std::string key = support::to_lower_ascii(sha256);
    if (!files.contains(key)) {
        return;
    }
    Json& file = files[key];
    bool changed = false;
    if (!display_name.empty() && json_text(json_member(file, "display_name")) != display_name) {
        file["display_name"] = display_name;
        changed = true;
    }
    std::vector<std::string> known = text_list(json_member(file, "paths"));
    for (const std::string& path : paths) {
        if (std::find(known.begin(), known.end(), path) == known.end()) {
            known.push_back(path);
            changed = true;
        }
    }
    if (changed) {
        file["paths"] = known;
        write();
    }
}

void ReportTracker::note_file(const LocalFileInfo& local_file) {
    note_file(local_file.sha256, support::path_to_utf8(local_file.path.filename()),
              {support::path_to_utf8(local_file.path)});
}

std::vector<TrackingChange> ReportTracker::mark_prepared(const LocalFileInfo& local_file,
                                                         const EngineResult& detection) {
    const std::string sha256 = support::to_lower_ascii(local_file.sha256);
    if (sha256.empty() || !detection.is_detection()) {
        return {};
    }
    const std::lock_guard lock(mutex_);
    Json& files = load()["files"];
    const std::string name = support::path_to_utf8(local_file.path.filename());
    const std::string place = support::path_to_utf8(local_file.path);
    if (!files.contains(sha256)) {
        files[sha256] = new_file(name);
    }
    Json& file = files[sha256];
    if (!place.empty()) {
        std::vector<std::string> paths = text_list(json_member(file, "paths"));
        if (std::find(paths.begin(), paths.end(), place) == paths.end()) {
            paths.push_back(place);
            file["paths"] = paths;
        }
    }
    const std::string now = now_text();
    const auto analysed = date_member(file, "last_analysis_date");
    Json& entries = file["entries"];
    std::vector<TrackingChange> changes;
    const auto record = [&](Json& entry, std::string_view kind, const std::string& text) {
        TrackingEvent event;
        event.kind = std::string(kind);
        event.at = now;
        event.last_analysis_date = analysed;
        event.detection = text;
        entry["events"].push_back(event.as_dict());
        changes.push_back(
            {sha256, json_text(json_member(file, "display_name")), detection.engine, event.kind, analysed});
    };
    if (!entries.contains(detection.engine)) {
        entries[detection.engine] = new_entry(detection.engine, detection_text(detection));
        record(entries[detection.engine], EVENT_DETECTED, detection_text(detection));
    }
    Json& entry = entries[detection.engine];
    const std::string state = state_of(entry);
    if (state == EVENT_DETECTED || state == EVENT_DETECTED_AGAIN) {
        record(entry, EVENT_PREPARED, {});
    }
    write();
    return changes;
}

TrackedEntry ReportTracker::mark_sent(const std::string& sha256, const std::string& engine,
                                      const std::string& channel, const std::string& ticket,
                                      const std::string& note, std::optional<support::TimePoint> sent_at) {
    if (sent_at && *sent_at > clock_->now()) {
        throw TrackingError(
            "Das Versanddatum liegt in der Zukunft; bitte den Tag angeben, an dem die "
            "Meldung abgeschickt wurde.");
    }
    const auto chosen =
        channel.empty() ? std::optional(std::string(SEND_CHANNELS.front())) : send_channel(channel);
    if (!chosen) {
        throw TrackingError("Unbekannter Meldeweg „" + channel +
                            "“; möglich sind E-Mail, Formular und Portal.");
    }
    const std::lock_guard lock(mutex_);
    Json& files = load()["files"];
    const std::string key = support::to_lower_ascii(support::trim(sha256));
    if (!files.contains(key)) {
        throw TrackingError("Zu SHA-256 " + key +
                            " ist keine Erkennung verzeichnet; --reports-status zeigt die verfolgten "
                            "Meldungen.");
    }
    Json& file = files[key];
    Json& entries = file["entries"];
    const std::string wanted = support::casefold(support::trim(engine));
    std::vector<std::string> known;
    for (auto& [name, entry] : entries.items()) {
        if (support::casefold(name) != wanted) {
            known.push_back(name);
            continue;
        }
        TrackingEvent event;
        event.kind = std::string(EVENT_SENT);
        event.at = sent_at ? support::iso_local(*sent_at) : now_text();
        event.last_analysis_date = date_member(file, "last_analysis_date");
        event.channel = *chosen;
        event.ticket = support::trim(ticket);
        event.note = support::trim(note);
        entry["events"].push_back(event.as_dict());
        write();
        return entry_of(key, file, entry);
    }
    std::string listed;
    for (const std::string& name : known) {
        listed += (listed.empty() ? "" : ", ") + name;
    }
    throw TrackingError("Zu " + json_text(json_member(file, "display_name")) + " ist keine Erkennung durch " +
                        support::trim(engine) + " verzeichnet" +
                        (listed.empty() ? std::string(".") : "; verzeichnet sind: " + listed + "."));
}

void ReportTracker::note_reanalysis(const std::string& sha256) {
    const std::lock_guard lock(mutex_);
    Json& files = load()["files"];
    const std::string key = support::to_lower_ascii(sha256);
    if (!files.contains(key)) {
        return;
    }
    files[key]["reanalysis_requested_at"] = now_text();
    write();
}

std::vector<TrackedFile> ReportTracker::files() {
    const std::lock_guard lock(mutex_);
    std::vector<TrackedFile> result;
    for (const auto& [sha256, file] : load()["files"].items()) {
        if (file.is_object()) {
            result.push_back(file_of(sha256, file));
        }
    }
    return result;
}

std::optional<TrackedFile> ReportTracker::file(const std::string& sha256) {
    const std::lock_guard lock(mutex_);
    const Json& files = load()["files"];
    const auto found = files.find(support::to_lower_ascii(sha256));
    if (found == files.end() || !found->is_object()) {
        return std::nullopt;
    }
    return file_of(found.key(), *found);
}

std::vector<TrackedEntry> ReportTracker::entries() {
    std::vector<TrackedEntry> result;
    for (TrackedFile& file : files()) {
        for (TrackedEntry& entry : file.entries) {
            result.push_back(std::move(entry));
        }
    }
    return result;
}

std::vector<DueRecheck> ReportTracker::due_rechecks() {
    const std::lock_guard lock(mutex_);
    const auto now = clock_->now();
    std::vector<DueRecheck> due;
    for (const auto& [sha256, file] : load()["files"].items()) {
        if (!file.is_object() || !json_member(file, "entries").is_object()) {
            continue;
        }
        const auto served = served_at(file);
        DueRecheck item;
        item.sha256 = sha256;
        item.display_name = json_text(json_member(file, "display_name"));
        std::optional<support::TimePoint> latest_sent;
        bool is_due = false;
        for (const auto& [engine, entry] : json_member(file, "entries").items()) {
            const auto sent = last_sent_at(entry);
            if (!is_open_state(state_of(entry)) || !sent) {
                continue;
            }
            item.engines.push_back(engine);
            latest_sent = latest_sent ? std::max(*latest_sent, *sent) : *sent;
            const auto point = first_unserved(*sent, served);
            if (point <= now) {
                is_due = true;
                item.overdue_seconds =
                    std::max(item.overdue_seconds, std::chrono::duration<double>(now - point).count());
            }
        }
        if (!is_due) {
            continue;
        }
        const auto analysed = date_member(file, "last_analysis_date");
        const auto checked = moment_of(json_text(json_member(file, "last_checked_at")));
        const auto reanalysed = moment_of(json_text(json_member(file, "reanalysis_requested_at")));
        const bool pending = reanalysed && (!checked || *reanalysed > *checked);
        item.reanalyze = analysed && support::from_unix_seconds(*analysed) < *latest_sent && !pending;
        due.push_back(std::move(item));
    }
    std::stable_sort(due.begin(), due.end(), [](const DueRecheck& a, const DueRecheck& b) {
        return a.overdue_seconds > b.overdue_seconds;
    });
    return due;
}

std::optional<support::TimePoint> ReportTracker::next_due() {
    const std::lock_guard lock(mutex_);
    std::optional<support::TimePoint> next;
    for (const auto& [sha256, file] : load()["files"].items()) {
        if (!file.is_object() || !json_member(file, "entries").is_object()) {
            continue;
        }
        const auto served = served_at(file);
        for (const auto& [engine, entry] : json_member(file, "entries").items()) {
            const auto sent = last_sent_at(entry);
            if (!is_open_state(state_of(entry)) || !sent) {
                continue;
            }
            const auto point = first_unserved(*sent, served);
            next = next ? std::min(*next, point) : point;
        }
    }
    return next;
}

std::function<void(const FileReport&)> tracking_observer(std::shared_ptr<ReportTracker> tracker) {
    return [tracker = std::move(tracker)](const FileReport& report) {
        try {
            tracker->observe(report);
        } catch (const std::exception& error) {
            support::log_warning("Verfolgte Meldungen konnten nicht gespeichert werden: " +
                                 std::string(error.what()));
        }
    };
}

void note_prepared_report(const LocalFileInfo& local_file, const EngineResult& detection) {
    try {
        ReportTracker().mark_prepared(local_file, detection);
    } catch (const std::exception& error) {
        support::log_warning("Verfolgte Meldungen konnten nicht gespeichert werden: " +
                             std::string(error.what()));
    }
}

}  // namespace mcd::core
