#include "core/service/vt_report_cache.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "core/service/cache_file_pieces.h"
#include "core/service/saved_element.h"
#include "core/setup/config.h"
#include "core/support/damaged_file.h"
#include "core/support/journal.h"
#include "core/support/json_file.h"
#include "core/support/large_json.h"
#include "core/support/logging.h"
#include "core/support/threads.h"
#include "core/support/time_text.h"

namespace mcd::core {

namespace fs = std::filesystem;
using support::Json;

namespace {

using cache_pieces::FileStamp;
using cache_pieces::PieceReader;
using cache_pieces::Slot;
using cache_pieces::stamp_of;
using cache_pieces::Where;

// The value stored under `sha` in a journal line (the last one, should the line name it twice).
std::optional<Json> value_in_line(std::string_view line, const std::string& sha) {
    auto change = support::parse_json_linear(line);
    if (!change || !change->is_object()) {
        return std::nullopt;
    }
    const auto found = change->find(sha);
    if (found == change->end()) {
        return std::nullopt;
    }
    return std::move(*found);
}

// An entry object read straight from its text; false when the generic reader has to decide (not an
// object, or a shape core/service/saved_element.h does not read the same way for certain).
bool entry_from_text(std::string_view raw, CachedVirusTotalReport& out) {
    simdjson::dom::element root;
    if (!saved::parse(raw, root) || root.type() != simdjson::dom::element_type::OBJECT) {
        return false;
    }
    static constexpr std::string_view NAMES[] = {"report", "status", "checked_at"};
    std::optional<simdjson::dom::element> found[3];
    return saved::members(root, NAMES, found) && saved::report(found[0], out.report) &&
           saved::text(found[1], out.status) && saved::text(found[2], out.checked_at);
}

}  // namespace

// The entries as the snapshot file and its journal (vt-report-cache.json.journal, one line per stored
// answer: {"<sha256>": entry}) hold them together. Only where each entry lies is kept: an entry is read
// and parsed when it is asked for, so a cache of hundreds of megabytes costs its index in memory.
struct VirusTotalReportCache::State {
    std::vector<Slot> slots;                             // in the order of first storing
    std::unordered_map<std::string, std::size_t> index;  // SHA-256 to its slot
    std::optional<FileStamp> stamp;          // of the snapshot the index was read from; none: read again
    std::optional<FileStamp> journal_stamp;  // of its journal as far as it was read
    support::SnapshotStamp snapshot;         // of the snapshot's bytes, named by its journal
    bool snapshot_present = false;
    bool damaged = false;    // the snapshot could not be read: the next store replaces it
    bool set_aside = false;  // it was moved aside as damaged: its journal's answers wait to be written
    std::uint64_t journal_valid = 0;  // bytes of whole journal lines applied (0: no journal)
    std::uint64_t journal_lines = 0;  // change lines in the journal
    std::optional<support::JournalWriter> writer;
    std::shared_ptr<PieceReader> reader;  // open files of the current index (never shared between objects)
    bool loaded = false;
    const std::stop_token* abandon = nullptr;  // while set: a stop request ends reading the index
    bool abandoned = false;                    // the index was left unread that way

    PieceReader& open_reader(const fs::path& path) {
        if (!reader) {
            reader = std::make_shared<PieceReader>(path);
        }
        return *reader;
    }

    void load(const fs::path& path) {
        slots.clear();
        index.clear();
        writer.reset();
        reader.reset();
        journal_valid = 0;
        journal_lines = 0;
        damaged = false;
        set_aside = false;
        std::error_code ec;
        const bool is_file = fs::is_regular_file(path, ec);
        const auto file_stamp = is_file ? support::stamp_of_snapshot_file(path) : std::nullopt;
        snapshot_present = file_stamp.has_value();
        snapshot = file_stamp ? *file_stamp : support::stamp_of_snapshot(std::string());
        if (!file_stamp) {
            return;
        }
        bool broken = false;
        support::JsonObjectVisitor visitor;
        visitor.member_at = [&](std::string_view sha, std::string_view raw, std::uint64_t offset) {
            if (abandon != nullptr && abandon->stop_requested()) {
                abandoned = true;
                return false;
            }
            // Checked here, so that a damaged file reads as damaged as a whole, as it always did.
            if (!support::is_json(raw)) {
                broken = true;
                return false;
            }
            set(std::string(sha), Slot{std::string(sha), Where::snapshot, offset, raw.size(), {}});
            return true;
        };
        const support::JsonVisit visit = support::visit_json_object_file(path, visitor);
        if (abandoned) {
            slots.clear();
            index.clear();
            return;
        }
        if (visit != support::JsonVisit::complete || broken) {
            slots.clear();
            index.clear();
            // Set aside: the next answer starts a new snapshot (with the journal's answers applied below).
            set_aside = !support::keep_damaged_file(path).empty();
            damaged = !set_aside;
            snapshot_present = !set_aside;
        }
    }

    // Indexes the journal lines from `journal_valid` on.
    void replay(const fs::path& path) {
        const auto result = support::replay_journal_at(
            path, snapshot,
            [&](std::string_view line, std::uint64_t offset) {
                std::vector<std::string> keys;
                bool broken = false;
                support::JsonObjectVisitor visitor;
                visitor.member = [&](std::string_view sha, std::string_view raw) {
                    if (!support::is_json(raw)) {
                        broken = true;
                        return false;
                    }
                    keys.emplace_back(sha);
                    return true;
                };
                if (support::visit_json_object_text(line, visitor) != support::JsonVisit::complete ||
                    broken) {
                    return false;
                }
                for (std::string& sha : keys) {
                    Slot slot{sha, Where::journal, offset, line.size(), {}};
                    set(std::move(sha), std::move(slot));
                }
                return true;
            },
            journal_valid);
        if (result.present) {
            journal_valid = result.valid_bytes;
            journal_lines += result.lines;
        }
    }

    const Slot* find(const std::string& sha256) const {
        const auto found = index.find(sha256);
        return found == index.end() ? nullptr : &slots[found->second];
    }

    // A repeated hash keeps its first place and takes the last value.
    void set(std::string sha256, Slot slot) {
        if (const auto found = index.find(sha256); found != index.end()) {
            slots[found->second] = std::move(slot);
            return;
        }
        index.emplace(std::move(sha256), slots.size());
        slots.push_back(std::move(slot));
    }

    std::optional<Json> entry(const fs::path& path, const Slot& slot) {
        if (slot.where == Where::memory) {
            return value_in_line(slot.line, slot.sha);
        }
        const auto text = open_reader(path).read(slot.where, slot.offset, slot.length);
        if (!text) {
            return std::nullopt;
        }
        if (slot.where == Where::journal) {
            return value_in_line(*text, slot.sha);
        }
        return support::parse_json_linear(*text);
    }

    // An entry's value as the snapshot holds it: one level in, two spaces further.
    std::string snapshot_text(const fs::path& path, const Slot& slot) {
        if (slot.where == Where::snapshot) {
            if (auto raw = open_reader(path).read(slot.where, slot.offset, slot.length)) {
                return std::move(*raw);
            }
        } else if (const auto value = entry(path, slot)) {
            std::string text = support::dump_json(*value);
            std::string shifted;
            shifted.reserve(text.size() + text.size() / 8);
            for (const char c : text) {
                shifted += c;
                if (c == '\n') {  // raw line feeds only occur between tokens
                    shifted += "  ";
                }
            }
            return shifted;
        }
        throw fs::filesystem_error("Berichtsspeicher kann nicht gelesen werden", path,
                                   std::make_error_code(std::errc::io_error));
    }

    // Writes every entry into a new snapshot, one at a time, and drops the journal.
    void fold(const fs::path& path) {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> placed(slots.size());
        fs::path temp = path;
        temp += ".tmp";
        support::write_file_atomic_streamed(
            path,
            [&](const support::TextSink& sink) {
                std::uint64_t written = 0;
                const auto put = [&](std::string_view piece) {
                    sink(piece);
                    written += piece.size();
                };
                if (slots.empty()) {
                    put("{}\n");
                    return;
                }
                put("{");
                for (std::size_t i = 0; i < slots.size(); ++i) {
                    put(i == 0 ? "\n  " : ",\n  ");
                    put(support::dump_json(Json(slots[i].sha)));
                    put(": ");
                    const std::string value = snapshot_text(path, slots[i]);
                    placed[i] = {written, value.size()};
                    put(value);
                }
                put("\n}\n");
            },
            temp);
        reader.reset();
        writer.reset();
        for (std::size_t i = 0; i < slots.size(); ++i) {
            slots[i].where = Where::snapshot;
            slots[i].offset = placed[i].first;
            slots[i].length = placed[i].second;
            slots[i].line.clear();
            slots[i].line.shrink_to_fit();
        }
        support::remove_journal(path);
        journal_valid = 0;
        journal_lines = 0;
        damaged = false;
        snapshot = support::stamp_of_snapshot_file(path).value_or(support::SnapshotStamp{});
        snapshot_present = true;
        stamp = stamp_of(path);
        journal_stamp = std::nullopt;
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
    : path_(other.path_), clock_(other.clock_), state_(std::make_unique<State>(*other.state_)) {
    state_->reader.reset();
}

VirusTotalReportCache& VirusTotalReportCache::operator=(const VirusTotalReportCache& other) {
    if (this != &other) {
        path_ = other.path_;
        clock_ = other.clock_;
        state_ = std::make_unique<State>(*other.state_);
        state_->reader.reset();
    }
    return *this;
}

VirusTotalReportCache::State& VirusTotalReportCache::current() {
    if (!state_) {
        state_ = std::make_unique<State>();  // moved from: starts over from the file
    }
    const fs::path journal = support::journal_path(path_);
    const auto stamp = stamp_of(path_);
    const auto journal_stamp = stamp_of(journal);
    State& state = *state_;
    if (state.loaded && stamp && state.stamp == stamp) {
        if (state.journal_stamp == journal_stamp) {
            return state;
        }
        // The same snapshot with a journal that only grew: read just the new lines.
        if (journal_stamp && state.journal_stamp && state.journal_valid > 0 &&
            journal_stamp->inode == state.journal_stamp->inode &&
            journal_stamp->device == state.journal_stamp->device &&
            journal_stamp->size > state.journal_stamp->size) {
            state.replay(path_);
            state.journal_stamp = journal_stamp;
            return state;
        }
    }
    state.load(path_);
    if (state.abandoned) {
        state.loaded = false;  // read from the start next time
        return state;
    }
    state.replay(path_);
    // Files that changed while they were read are read again next time.
    state.stamp = stamp_of(path_) == stamp ? stamp : std::nullopt;
    state.journal_stamp = journal_stamp;
    if (stamp_of(journal) != journal_stamp) {
        state.stamp.reset();
    }
    state.loaded = true;
    // A journal whose snapshot was set aside names a file that is gone: its answers go into a new
    // snapshot now, or the next look at the files would drop them.
    if (state.set_aside && state.journal_lines > 0) {
        try {
            state.fold(path_);
        } catch (const fs::filesystem_error& error) {
            support::log_warning(std::string("Berichtsspeicher nicht neu geschrieben: ") + error.what());
        }
    }
    state.set_aside = false;
    return state;
}

Json VirusTotalReportCache::_read() {
    State& state = current();
    Json all = Json::object();
    auto& members = all.get_ref<Json::object_t&>();  // distinct hashes: appended without a search
    members.reserve(state.slots.size());
    for (const Slot& slot : state.slots) {
        if (auto entry = state.entry(path_, slot)) {
            members.emplace_back(slot.sha, std::move(*entry));
        }
    }
#ifdef _WIN32
    state.reader.reset();
#endif
    return all;
}

namespace {

// An entry read by the generic reader.
CachedVirusTotalReport entry_from_value(const Json& found) {
    CachedVirusTotalReport cached;
    try {
        cached.report = report_from_saved(json_member(found, "report"));
    } catch (const nlohmann::json::exception&) {
        cached.report.reset();  // a report of a foreign shape counts as none
    }
    cached.status = json_text(json_member(found, "status"));
    cached.checked_at = json_text(json_member(found, "checked_at"));
    return cached;
}

// An entry as get() hands it out: only settled answers with their time, and reports where they belong.
std::optional<CachedVirusTotalReport> usable(CachedVirusTotalReport cached) {
    if (!is_settled_status(cached.status) || cached.checked_at.empty()) {
        return std::nullopt;
    }
    if ((cached.status == "clean" || cached.status == "warning") && !cached.report) {
        return std::nullopt;
    }
    return cached;
}

// An entry of the snapshot, read straight from its text where the direct reader can.
std::optional<CachedVirusTotalReport> snapshot_entry(PieceReader& reader, const Slot& slot) {
    const auto text = reader.read(slot.where, slot.offset, slot.length);
    if (!text) {
        return std::nullopt;
    }
    CachedVirusTotalReport cached;
    if (entry_from_text(*text, cached)) {
        return usable(std::move(cached));
    }
    const auto found = support::parse_json_linear(*text);
    if (!found || !found->is_object()) {
        return std::nullopt;
    }
    return usable(entry_from_value(*found));
}

}  // namespace

std::optional<CachedVirusTotalReport> VirusTotalReportCache::get(const std::string& sha256) {
    State& state = current();
    const Slot* slot = state.find(sha256);
    if (slot == nullptr) {
        return std::nullopt;
    }
    std::optional<CachedVirusTotalReport> cached;
    if (slot->where == Where::snapshot) {
        cached = snapshot_entry(state.open_reader(path_), *slot);
    } else if (const auto found = state.entry(path_, *slot); found && found->is_object()) {
        cached = usable(entry_from_value(*found));
    }
#ifdef _WIN32
    state.reader.reset();
#endif
    return cached;
}

std::vector<std::optional<CachedVirusTotalReport>> VirusTotalReportCache::get_many(
    const std::vector<std::string>& hashes, std::size_t threads) {
    State& state = current();
    std::vector<std::optional<CachedVirusTotalReport>> answers(hashes.size());
    std::vector<const Slot*> slots(hashes.size());
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        slots[i] = state.find(hashes[i]);
    }
    // Snapshot entries in slices, each slice with files of its own; the few others afterwards here.
    const std::size_t slices = std::max<std::size_t>(1, std::min(hashes.size() / 64, threads * 8));
    support::parallel_for(slices, threads, [&](std::size_t slice) {
        PieceReader reader(path_);
        for (std::size_t i = slice * hashes.size() / slices; i < (slice + 1) * hashes.size() / slices; ++i) {
            if (slots[i] != nullptr && slots[i]->where == Where::snapshot) {
                answers[i] = snapshot_entry(reader, *slots[i]);
            }
        }
    });
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        if (slots[i] != nullptr && slots[i]->where != Where::snapshot) {
            if (const auto found = state.entry(path_, *slots[i]); found && found->is_object()) {
                answers[i] = usable(entry_from_value(*found));
            }
        }
    }
#ifdef _WIN32
    state.reader.reset();
#endif
    return answers;
}

void VirusTotalReportCache::prepare(std::stop_token stop) {
    if (!state_) {
        state_ = std::make_unique<State>();
    }
    state_->abandon = &stop;
    try {
        current();
#ifdef _WIN32
        state_->reader.reset();
#endif
    } catch (const std::exception&) {
        state_->loaded = false;  // read again, and reported, by the next call
    }
    state_->abandon = nullptr;
    state_->abandoned = false;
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

bool VirusTotalReportCache::fold_journal() {
    State& state = current();
    if (state.journal_lines == 0) {
        return true;
    }
    try {
        state.fold(path_);
        return true;
    } catch (const fs::filesystem_error& error) {
        state.loaded = false;  // read the files again next time
        state.reader.reset();
        support::log_warning(std::string("Berichtsspeicher nicht zusammengefasst, sein Journal bleibt: ") +
                             error.what());
        return false;
    }
}

std::string VirusTotalReportCache::store_entry(const std::string& sha256, const std::string& status,
                                               Json report) {
    const std::string checked_at = support::iso_local(clock_->now());
    State& state = current();
    Json change = Json::object();
    change[sha256] = Json{{"status", status}, {"checked_at", checked_at}, {"report", std::move(report)}};
    std::string line = support::dump_json(change, support::JsonLayout::one_line);
    try {
        if (state.snapshot_present && !state.damaged) {
            // Another object may have appended since this one last wrote: continue after its lines.
            if (!state.writer || state.writer->bytes() != state.journal_valid) {
                state.writer.emplace(path_, state.snapshot, state.journal_valid);
            }
            // The line goes into the journal even when the snapshot is rewritten next, so that a journal
            // left behind by a cut-off rewrite only repeats what the new snapshot holds.
            state.writer->append(line);
            state.journal_valid = state.writer->bytes();
            ++state.journal_lines;
            state.set(sha256,
                      Slot{sha256, Where::journal, state.journal_valid - line.size() - 1, line.size(), {}});
            if (state.writer->bytes() <= state.snapshot.size) {
                state.stamp = stamp_of(path_);
                state.journal_stamp = stamp_of(support::journal_path(path_));
                return checked_at;
            }
        } else {
            state.set(sha256, Slot{sha256, Where::memory, 0, 0, std::move(line)});
        }
        // Folded into a new snapshot once the journal has outgrown it (or there is no usable snapshot).
        state.fold(path_);
    } catch (...) {
        // The copy in memory may be ahead of the files: read them again next time.
        state.loaded = false;
        state.reader.reset();
        throw;
    }
    return checked_at;
}

}  // namespace mcd::core
