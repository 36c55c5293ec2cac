#include "core/folder_workflow/state_file.h"

#include <algorithm>
#include <fstream>
#include <future>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "core/folder_workflow/saved_record.h"
#include "core/support/header_visitor.h"
#include "core/support/json_file.h"
#include "core/support/large_json.h"
#include "core/support/logging.h"
#include "core/support/text.h"
#include "core/support/threads.h"

namespace mcd::core {

namespace fs = std::filesystem;

namespace {

// Whether the snapshot's last top-level member is "records", judged by its last bytes: this program
// writes the records last, and a file of the older layout ends with "summary" (integers) or
// "backup_named_files" (texts). Either way the records then end the file as "}}}" or "{}}" once the
// blanks are left out.
bool records_end_the_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    constexpr std::streamoff TAIL = 256;
    in.seekg(std::max<std::streamoff>(0, size - TAIL));
    std::string tail(static_cast<std::size_t>(std::min(size, TAIL)), '\0');
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    std::string dense;
    for (const char c : tail) {
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
            dense += c;
        }
    }
    const auto ends_with = [&](std::string_view end) {
        return dense.size() >= end.size() && dense.compare(dense.size() - end.size(), end.size(), end) == 0;
    };
    return ends_with("}}}") || ends_with("\"records\":{}}");
}

// The members that follow the records in a large file of the earlier layout (records first), found from
// the file's end. In the indented layout this program writes, a raw line feed followed by exactly two
// spaces and a quote starts a top-level member (deeper members are indented further, and strings carry
// line feeds escaped), so the members after the records are the text from the first such start within the
// tail on, once the records' closing brace stands right before it. Nothing when the file is small (read
// whole anyway), laid out otherwise, or the tail does not show that.
std::optional<Json> members_after_records(const fs::path& path) {
    constexpr std::streamoff TAIL = std::streamoff{4} << 20;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size <= TAIL) {
        return std::nullopt;
    }
    in.seekg(size - TAIL);
    std::string tail(static_cast<std::size_t>(TAIL), '\0');
    in.read(tail.data(), TAIL);
    if (!in) {
        return std::nullopt;
    }
    const std::size_t start = tail.find("\n  \"");
    constexpr std::string_view RECORDS_END = "\n  },";
    if (start == std::string::npos || start < RECORDS_END.size() ||
        tail.compare(start - RECORDS_END.size(), RECORDS_END.size(), RECORDS_END) != 0) {
        return std::nullopt;
    }
    tail[start - 1] = '{';  // the comma after the records opens the object of the members that follow
    auto members = support::parse_json_linear(std::string_view(tail).substr(start - 1));
    if (!members || !members->is_object() || members->contains("records")) {
        return std::nullopt;
    }
    return members;
}

// The type a member has wherever this program writes it; null where it may also be null. Members the
// tables do not name are taken as they come.
struct MemberType {
    std::string_view name;
    Json::value_t type;
    bool or_null = false;
};
constexpr MemberType STATE_MEMBERS[] = {
    {"schema_version", Json::value_t::number_integer},
    {"run_id", Json::value_t::string},
    {"root", Json::value_t::string},
    {"started_at", Json::value_t::string},
    {"updated_at", Json::value_t::string},
    {"completed_at", Json::value_t::string},
    {"phase", Json::value_t::string},
    {"allow_upload", Json::value_t::boolean},
    {"files_found", Json::value_t::number_integer},
    {"scan_errors", Json::value_t::array},
    {"summary", Json::value_t::object},
    {"backup_named_files", Json::value_t::array},
};
constexpr MemberType RECORD_MEMBERS[] = {
    {"local_file", Json::value_t::object},  {"paths", Json::value_t::array},
    {"status", Json::value_t::string},      {"report", Json::value_t::object, true},
    {"analysis_id", Json::value_t::string}, {"uploaded", Json::value_t::boolean},
    {"error", Json::value_t::string},       {"last_checked_at", Json::value_t::string},
    {"skip_reason", Json::value_t::string},
};

bool same_type(const Json& value, Json::value_t type) {
    if (type == Json::value_t::number_integer) {
        return value.is_number_integer();  // signed or unsigned
    }
    return value.type() == type;
}

template <std::size_t N>
bool members_fit(const Json& object, const MemberType (&table)[N]) {
    for (const MemberType& member : table) {
        const auto found = object.find(member.name);
        if (found != object.end() && !same_type(*found, member.type) &&
            !(member.or_null && found->is_null())) {
            return false;
        }
    }
    return true;
}

// Whether a journal line has the shape this program writes: {"set": {...}, "records": {sha: record}}
// with every member of the type it has in a state. A line of another shape is damaged: applying it could
// turn the run into a finished or foreign one.
bool fits_state(const Json& change) {
    if (!change.is_object()) {
        return false;
    }
    for (const auto& [key, part] : change.items()) {
        if ((key != "set" && key != "records") || !part.is_object()) {
            return false;
        }
    }
    if (const auto set = change.find("set"); set != change.end() && !members_fit(*set, STATE_MEMBERS)) {
        return false;
    }
    if (const auto records = change.find("records"); records != change.end()) {
        for (const auto& [sha, record] : records->items()) {
            if (sha.empty() || !record.is_object() || !members_fit(record, RECORD_MEMBERS)) {
                return false;
            }
        }
    }
    return true;
}

// Applies the journal of the snapshot at `path` (as it is on disk) through `apply`. A whole line that
// is not a change of the state's shape is left out with a warning; the lines after it still count, since
// each holds the members it changed in full.
void replay_folder_journal(const fs::path& path, const std::function<bool(const Json& change)>& apply) {
    const auto stamp = support::stamp_of_snapshot_file(path);
    if (!stamp) {
        return;
    }
    std::uint64_t line_number = 1;  // the first line names the snapshot
    support::replay_journal(path, *stamp, [&](std::string_view line) {
        ++line_number;
        auto change = support::parse_json_linear(line);
        if (!change || !fits_state(*change)) {
            support::log_warning("Beschädigte Zeile " + std::to_string(line_number) + " im Journal " +
                                 support::path_to_utf8(support::journal_path(path)) +
                                 " übersprungen; der Lauf geht vom gültigen Stand aus weiter.");
            return true;
        }
        return apply(*change);
    });
}

std::size_t parsing_threads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores == 0 ? 1 : cores, 1, 8);
}

const Json* object_member(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_object() ? &*found : nullptr;
}

}  // namespace

std::optional<Json> read_folder_state(const fs::path& path) {
    auto state = support::read_json_file_linear(path);
    if (!state || !state->is_object()) {
        return std::nullopt;
    }
    std::unordered_map<std::string, std::size_t> index;
    bool indexed = false;
    replay_folder_journal(path, [&](const Json& change) {
        if (const Json* set = object_member(change, "set")) {
            for (const auto& [key, value] : set->items()) {
                if (key != "records") {
                    (*state)[key] = value;
                }
            }
        }
        if (const Json* records = object_member(change, "records")) {
            Json& saved = (*state)["records"];
            if (!saved.is_object()) {
                saved = Json::object();
            }
            auto& members = saved.get_ref<Json::object_t&>();
            if (!indexed) {
                for (std::size_t i = 0; i < members.size(); ++i) {
                    index.emplace((members.begin() + static_cast<std::ptrdiff_t>(i))->first, i);
                }
                indexed = true;
            }
            for (const auto& [sha, record] : records->items()) {
                if (const auto found = index.find(sha); found != index.end()) {
                    (members.begin() + static_cast<std::ptrdiff_t>(found->second))->second = record;
                } else {
                    index.emplace(sha, members.size());
                    members.emplace_back(sha, record);
                }
            }
        }
        return true;
    });
    return state;
}

std::optional<Json> read_folder_state_header(const fs::path& path) {
    const bool records_last = records_end_the_file(path);
    Json header = Json::object();
    bool broken = false;
    support::JsonObjectVisitor visitor = support::header_visitor(header, broken);
    // The members before the records, then those after them from the file's end where it shows them;
    // else the whole file is read.
    bool at_records = false;
    visitor.open = [&](std::string_view, char) {
        at_records = true;
        return false;
    };
    const support::JsonVisit head = support::visit_json_object_file(path, visitor);
    if (head == support::JsonVisit::malformed || broken) {
        return std::nullopt;
    }
    std::optional<Json> after = at_records && !records_last ? members_after_records(path) : std::nullopt;
    if (after) {
        for (auto& [key, value] : after->items()) {
            header[key] = std::move(value);
        }
    } else if (at_records && !records_last) {
        header = Json::object();
        visitor = support::header_visitor(header, broken);
        visitor.item = [](std::string_view, std::string_view, std::string_view) { return true; };
        if (support::visit_json_object_file(path, visitor) == support::JsonVisit::malformed || broken) {
            return std::nullopt;
        }
    }
    replay_folder_journal(path, [&](const Json& change) {
        if (const Json* set = object_member(change, "set")) {
            for (const auto& [key, value] : set->items()) {
                if (key != "records") {
                    header[key] = value;
                }
            }
        }
        return true;
    });
    return header;
}

bool read_folder_state_records(const fs::path& path, const FolderRecordReader& each) {
    bool broken = false;
    bool stopped = false;
    // Records are cut out by the scanner here and parsed a slice at a time on every core while the scanner
    // cuts out the next slice (before, the scanner waited for each parse: 0.6 s for 336 MB), then handed
    // out in file order on this thread.
    constexpr std::size_t SLICE = 512;
    struct Slice {
        std::vector<std::pair<std::string, std::string>> texts;  // key and raw text
        std::vector<std::optional<FolderFileResult>> parsed;
    };
    Slice filling;
    Slice parsing;
    std::future<void> parsed;  // declared after the slices: waits for the parse before they go
    // Waits for the slice being parsed and hands its records out; false to stop reading.
    const auto hand_out = [&] {
        if (!parsed.valid()) {
            return true;
        }
        parsed.get();
        for (std::size_t i = 0; i < parsing.texts.size(); ++i) {
            if (!parsing.parsed[i]) {
                broken = true;
                break;
            }
            if (!each(parsing.texts[i].first, std::move(*parsing.parsed[i]))) {
                stopped = true;
                break;
            }
        }
        parsing.texts.clear();
        return !broken && !stopped;
    };
    const auto flush = [&] {
        if (!hand_out()) {
            return false;
        }
        std::swap(filling, parsing);
        parsing.parsed.assign(parsing.texts.size(), std::nullopt);
        parsed = std::async(std::launch::async, [&parsing] {
            support::parallel_for(parsing.texts.size(), parsing_threads(), [&parsing](std::size_t i) {
                parsing.parsed[i] = folder_record_from_text(parsing.texts[i].second);
            });
        });
        return true;
    };
    support::JsonObjectVisitor visitor;
    visitor.expand = [](std::string_view key) { return key == "records"; };
    visitor.member = [&](std::string_view, std::string_view raw) {
        // Checked like every other member, so a damaged file reads as unreadable as a whole.
        if (!support::parse_json_linear(raw)) {
            broken = true;
            return false;
        }
        return true;
    };
    visitor.item = [&](std::string_view, std::string_view sha, std::string_view raw) {
        filling.texts.emplace_back(std::string(sha), std::string(raw));
        return filling.texts.size() < SLICE || flush();
    };
    visitor.close = [&](std::string_view) { return flush() && hand_out(); };
    const support::JsonVisit visit = support::visit_json_object_file(path, visitor);
    if (parsed.valid()) {
        parsed.wait();  // a scan that stopped early leaves a slice in the parse
    }
    if (visit != support::JsonVisit::complete || broken || stopped) {
        return false;
    }
    replay_folder_journal(path, [&](const Json& change) {
        if (const Json* changed = object_member(change, "records")) {
            for (const auto& [sha, saved] : changed->items()) {
                if (!each(sha, FolderFileResult::from_dict(saved))) {
                    stopped = true;
                    return false;
                }
            }
        }
        return true;
    });
    return !stopped;
}

std::optional<std::vector<FolderFileResult>> read_folder_state_records(const fs::path& path) {
    std::vector<FolderFileResult> records;
    std::unordered_map<std::string, std::size_t> index;
    const bool read = read_folder_state_records(path, [&](const std::string& sha, FolderFileResult record) {
        if (const auto found = index.find(sha); found != index.end()) {
            records[found->second] = std::move(record);
        } else {
            index.emplace(sha, records.size());
            records.push_back(std::move(record));
        }
        return true;
    });
    if (!read) {
        return std::nullopt;
    }
    return records;
}

std::vector<std::pair<std::string, std::string>> header_member_texts(const Json& payload) {
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& [key, value] : payload.items()) {
        if (key != "records") {
            texts.emplace_back(key, support::dump_json(value, support::JsonLayout::one_line));
        }
    }
    return texts;
}

void FolderStateWriter::write_whole(const fs::path& path, const std::string& text, const Json& payload) {
    forget(path);
    support::write_file_atomic(path, text);
    support::remove_journal(path);
    Open open;
    open.path = path;
    open.snapshot_bytes = text.size();
    open.stamp = support::stamp_of_snapshot(text);
    open.member_texts = header_member_texts(payload);
    open_ = std::move(open);
}

void FolderStateWriter::write_whole(const fs::path& path,
                                    const std::function<void(const support::TextSink&)>& produce,
                                    const Json& payload) {
    forget(path);
    std::uint64_t bytes = 0;
    support::write_file_atomic_streamed(path, [&](const support::TextSink& sink) {
        produce([&](std::string_view piece) {
            bytes += piece.size();
            sink(piece);
        });
    });
    support::remove_journal(path);
    // The stamp takes the start and the end of the file, which were written last from a buffer that is
    // gone: read back, a few kilobytes.
    const auto stamp = support::stamp_of_snapshot_file(path);
    if (!stamp || stamp->size != bytes) {
        return;  // changed at once by someone else: the next save writes the file whole again
    }
    Open open;
    open.path = path;
    open.snapshot_bytes = bytes;
    open.stamp = *stamp;
    open.member_texts = header_member_texts(payload);
    open_ = std::move(open);
}

RecordMembers RecordMembers::of(const std::vector<std::string>& texts) {
    RecordMembers members;
    members.count = texts.size();
    members.texts = [&texts](std::size_t first, std::size_t last,
                             const std::function<void(std::string_view)>& take) {
        for (std::size_t i = first; i < last; ++i) {
            take(texts.at(i));
        }
    };
    return members;
}

bool FolderStateWriter::append_changes(const fs::path& path, const Json& payload,
                                       const RecordMembers& record_members,
                                       const std::vector<std::size_t>& changed) {
    if (!open_ || open_->path != path) {
        return false;
    }
    // Someone else may have written the file since (another store of the same folder): then its journal
    // would belong to a snapshot this writer does not know.
    std::error_code ec;
    const bool same_snapshot = fs::file_size(path, ec) == open_->snapshot_bytes && !ec;
    std::error_code journal_ec;
    const std::uintmax_t journal_bytes = fs::file_size(support::journal_path(path), journal_ec);
    const bool same_journal = open_->journal ? !journal_ec && journal_bytes == open_->journal->bytes()
                                             : static_cast<bool>(journal_ec);
    if (!same_snapshot || !same_journal) {
        forget(path);
        return false;
    }

    auto texts = header_member_texts(payload);
    std::string line = "{\"set\": {";
    bool first = true;
    for (const auto& [key, text] : texts) {
        const auto before = std::find_if(open_->member_texts.begin(), open_->member_texts.end(),
                                         [&name = key](const auto& member) { return member.first == name; });
        if (before != open_->member_texts.end() && before->second == text) {
            continue;
        }
        line += first ? "" : ", ";
        first = false;
        line += support::dump_json(Json(key));
        line += ": ";
        line += text;
    }
    line += "}, \"records\": {";
    first = true;
    for (const std::size_t position : changed) {
        if (position >= record_members.count) {
            throw std::out_of_range("record position beyond the records");
        }
        record_members.texts(position, position + 1, [&](std::string_view text) {
            line += first ? "" : ", ";
            first = false;
            line += support::one_line_json(text);
        });
    }
    line += "}}";

    if (!open_->journal) {
        open_->journal.emplace(path, open_->stamp);
    }
    const std::uint64_t after = open_->journal->bytes() + line.size() + 1;
    if (after > open_->snapshot_bytes) {
        return false;
    }
    open_->journal->append(line);
    open_->member_texts = std::move(texts);
    return true;
}

void FolderStateWriter::forget(const fs::path& path) {
    if (open_ && open_->path == path) {
        open_.reset();
    }
}

}  // namespace mcd::core
