#include "core/service/vt_report_cache.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/setup/config.h"
#include "core/support/damaged_file.h"
#include "core/support/journal.h"
#include "core/support/json_file.h"
#include "core/support/large_json.h"
#include "core/support/time_text.h"

namespace mcd::core {

namespace fs = std::filesystem;
using support::Json;

namespace {

// What tells one version of the file from another without reading it.
struct FileStamp {
    std::uintmax_t device = 0;
    std::uintmax_t inode = 0;
    std::intmax_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stamp_of(const fs::path& path) {
#ifdef _WIN32
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) {
        return std::nullopt;
    }
    const auto modified = fs::last_write_time(path, ec);
    if (ec) {
        return std::nullopt;
    }
    FileStamp stamp;
    stamp.size = static_cast<std::intmax_t>(size);
    stamp.modified_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
    return stamp;
#else
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    FileStamp stamp;
    stamp.device = static_cast<std::uintmax_t>(info.st_dev);
    stamp.inode = static_cast<std::uintmax_t>(info.st_ino);
    stamp.size = static_cast<std::intmax_t>(info.st_size);
    stamp.modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changed_ns = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return stamp;
#endif
}

using Index = std::unordered_map<std::string, std::size_t>;

Json& member_at(Json& object, std::size_t position) {
    auto& members = object.get_ref<Json::object_t&>();
    return (members.begin() + static_cast<std::ptrdiff_t>(position))->second;
}

}  // namespace

// The entries as the snapshot file and its journal (vt-report-cache.json.journal, one line per stored
// answer: {"<sha256>": entry}) hold them together.
struct VirusTotalReportCache::State {
    Json entries = Json::object();
    Index index;                             // SHA-256 to the position of its entry in `entries`
    std::optional<FileStamp> stamp;          // of the snapshot the entries were read from; none: read again
    std::optional<FileStamp> journal_stamp;  // of its journal as far as it was read
    support::SnapshotStamp snapshot;         // of the snapshot's bytes, named by its journal
    bool snapshot_present = false;
    std::uint64_t journal_valid = 0;  // bytes of whole journal lines applied (0: no journal)
    std::optional<support::JournalWriter> writer;
    bool loaded = false;

    void load(const fs::path& path) {
        entries = Json::object();
        index.clear();
        writer.reset();
        journal_valid = 0;
        const auto text = support::read_text_file(path);
        snapshot_present = text.has_value();
        snapshot = support::stamp_of_snapshot(text ? *text : std::string());
        if (!text) {
            return;
        }
        Json parsed = Json::object();
        Index parsed_index;
        bool broken = false;
        support::JsonObjectVisitor visitor;
        visitor.member = [&](std::string_view sha, std::string_view raw) {
            auto entry = support::parse_json_linear(raw);
            if (!entry) {
                broken = true;
                return false;
            }
            auto& members = parsed.get_ref<Json::object_t&>();
            const auto [found, added] = parsed_index.try_emplace(std::string(sha), members.size());
            if (added) {
                members.emplace_back(std::string(sha), std::move(*entry));
            } else {
                member_at(parsed, found->second) = std::move(*entry);  // first place, last value
            }
            return true;
        };
        if (support::visit_json_object_text(*text, visitor) == support::JsonVisit::complete && !broken) {
            entries = std::move(parsed);
            index = std::move(parsed_index);
        } else {
            // Set aside: the next answer starts a new snapshot (with the journal's answers applied below).
            snapshot_present = support::keep_damaged_file(path).empty();
        }
    }

    // Applies the journal lines from `journal_valid` on.
    void replay(const fs::path& path) {
        const auto result = support::replay_journal(
            path, snapshot,
            [&](std::string_view line) {
                auto change = support::parse_json_linear(line);
                if (!change || !change->is_object()) {
                    return false;
                }
                for (auto& [sha, entry] : change->items()) {
                    set(sha, std::move(entry));
                }
                return true;
            },
            journal_valid);
        if (result.present) {
            journal_valid = result.valid_bytes;
        }
    }

    const Json* find(const std::string& sha256) {
        const auto found = index.find(sha256);
        return found == index.end() ? nullptr : &member_at(entries, found->second);
    }

    void set(const std::string& sha256, Json entry) {
        if (const auto found = index.find(sha256); found != index.end()) {
            member_at(entries, found->second) = std::move(entry);
            return;
        }
        auto& members = entries.get_ref<Json::object_t&>();
        index.emplace(sha256, members.size());
        members.emplace_back(sha256, std::move(entry));
    }
};

VirusTotalReportCache::VirusTotalReportCache(fs::path path, support::Clock* clock)
    : path_(path.empty() ? data_dir() / "vt-report-cache.json" : std::move(path)),
      clock_(clock != nullptr ? clock : &support::real_clock()),
      state_(std::make_unique<State>()) {
    if (path_.has_parent_path()) {
        fs::create_directories(path_.parent_path());
    }
}

VirusTotalReportCache::~VirusTotalReportCache() = default;
VirusTotalReportCache::VirusTotalReportCache(VirusTotalReportCache&&) noexcept = default;
VirusTotalReportCache& VirusTotalReportCache::operator=(VirusTotalReportCache&&) noexcept = default;

VirusTotalReportCache::VirusTotalReportCache(const VirusTotalReportCache& other)
    : path_(other.path_), clock_(other.clock_), state_(std::make_unique<State>(*other.state_)) {}

VirusTotalReportCache& VirusTotalReportCache::operator=(const VirusTotalReportCache& other) {
    if (this != &other) {
        path_ = other.path_;
        clock_ = other.clock_;
        state_ = std::make_unique<State>(*other.state_);
    }
    return *this;
}

const Json& VirusTotalReportCache::current_entries() {
    if (!state_) {
        state_ = std::make_unique<State>();  // moved from: starts over from the file
    }
    const fs::path journal = support::journal_path(path_);
    const auto stamp = stamp_of(path_);
    const auto journal_stamp = stamp_of(journal);
    State& state = *state_;
    if (state.loaded && stamp && state.stamp == stamp) {
        if (state.journal_stamp == journal_stamp) {
            return state.entries;
        }
        // The same snapshot with a journal that only grew: read just the new lines.
        if (journal_stamp && state.journal_stamp && state.journal_valid > 0 &&
            journal_stamp->inode == state.journal_stamp->inode &&
            journal_stamp->device == state.journal_stamp->device &&
            journal_stamp->size > state.journal_stamp->size) {
            state.replay(path_);
            state.journal_stamp = journal_stamp;
            return state.entries;
        }
    }
    state.load(path_);
    state.replay(path_);
    // Files that changed while they were read are read again next time.
    state.stamp = stamp_of(path_) == stamp ? stamp : std::nullopt;
    state.journal_stamp = journal_stamp;
    if (stamp_of(journal) != journal_stamp) {
        state.stamp.reset();
    }
    state.loaded = true;
    return state.entries;
}

Json VirusTotalReportCache::_read() {
    return current_entries();
}

std::optional<CachedVirusTotalReport> VirusTotalReportCache::get(const std::string& sha256) {
    current_entries();
    const Json* found = state_->find(sha256);
    if (found == nullptr || !found->is_object()) {
        return std::nullopt;
    }
    CachedVirusTotalReport cached;
    try {
        cached.report = report_from_saved(json_member(*found, "report"));
    } catch (const nlohmann::json::exception&) {
        cached.report.reset();  // a report of a foreign shape counts as none
    }
    cached.status = json_text(json_member(*found, "status"));
    cached.checked_at = json_text(json_member(*found, "checked_at"));
    if (!is_settled_status(cached.status) || cached.checked_at.empty()) {
        return std::nullopt;
    }
    if ((cached.status == "clean" || cached.status == "warning") && !cached.report) {
        return std::nullopt;
    }
    return cached;
}

std::string VirusTotalReportCache::put(const FileReport& report, const std::string& status) {
    if ((status != "clean" && status != "warning") || report.sha256.empty()) {
        return {};
    }
    return store_entry(report.sha256, status, report.as_dict());
}

std::string VirusTotalReportCache::put_unknown(const std::string& sha256) {
    if (sha256.empty()) {
        return {};
    }
    return store_entry(sha256, "unknown", Json());
}

void VirusTotalReportCache::put_upload_started(const std::string& sha256) {
    if (!sha256.empty()) {
        store_entry(sha256, "pending", Json());
    }
}

std::string VirusTotalReportCache::store_entry(const std::string& sha256, const std::string& status,
                                               Json report) {
    const std::string checked_at = support::iso_local(clock_->now());
    current_entries();
    State& state = *state_;
    Json entry = Json{{"status", status}, {"checked_at", checked_at}, {"report", std::move(report)}};
    Json change = Json::object();
    change[sha256] = entry;
    state.set(sha256, std::move(entry));
    // Until the write succeeded the copy in memory is ahead of the files: read them again next time.
    state.stamp.reset();

    const std::string line = support::dump_json(change, support::JsonLayout::one_line);
    if (state.snapshot_present) {
        // Another object may have appended since this one last wrote: continue after its lines.
        if (!state.writer || state.writer->bytes() != state.journal_valid) {
            state.writer.emplace(path_, state.snapshot, state.journal_valid);
        }
        // The line goes into the journal even when the snapshot is rewritten next, so that a journal left
        // behind by a cut-off rewrite only repeats what the new snapshot holds.
        state.writer->append(line);
        state.journal_valid = state.writer->bytes();
        if (state.writer->bytes() <= state.snapshot.size) {
            state.stamp = stamp_of(path_);
            state.journal_stamp = stamp_of(support::journal_path(path_));
            return checked_at;
        }
    }
    // Folded into a new snapshot once the journal has outgrown it (or there is no snapshot yet).
    const std::string text = support::dump_json(state.entries) + "\n";
    fs::path temp = path_;
    temp += ".tmp";
    support::write_file_atomic(path_, text, temp);
    support::remove_journal(path_);
    state.writer.reset();
    state.journal_valid = 0;
    state.snapshot = support::stamp_of_snapshot(text);
    state.snapshot_present = true;
    state.stamp = stamp_of(path_);
    state.journal_stamp = std::nullopt;
    return checked_at;
}

}  // namespace mcd::core
