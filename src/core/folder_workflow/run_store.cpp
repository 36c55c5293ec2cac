#include "core/folder_workflow/run_store.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/folder_workflow/discovery.h"
#include "core/folder_workflow/run_records.h"
#include "core/setup/config.h"
#include "core/support/journal.h"
#include "core/support/json_file.h"
#include "core/support/paths.h"
#include "core/support/text.h"
#include "core/support/threads.h"
#include "core/support/time_text.h"

#include "core/single_file/hashing.h"

namespace mcd::core {

namespace fs = std::filesystem;

namespace {

constexpr const char* RUN_ID_PATTERN = "%Y%m%d-%H%M%S";

// The root as the platform compares it, as bytes for the key.
std::string key_bytes(const fs::path& root) {
    return support::path_compare_key(absolute_lexical(root));
}

std::string text_member(const Json& object, const char* name) {
    if (!object.is_object()) {
        return {};
    }
    const auto found = object.find(name);
    if (found == object.end()) {
        return {};
    }
    return json_text(*found);
}

// The records go last, after every member that a listing of runs needs.
void move_records_last(Json& payload) {
    if (!payload.is_object()) {
        return;
    }
    const auto records = payload.find("records");
    if (records == payload.end() || std::next(records) == payload.end()) {
        return;
    }
    Json value = std::move(*records);
    payload.erase("records");
    payload["records"] = std::move(value);
}

// A run id becomes part of a file name only in the form this program gives it (RUN_ID_PATTERN:
// "YYYYMMDD-HHMMSS"); anything else read from a file is a damaged field, however harmless it looks.
bool usable_run_id(const std::string& run_id) {
    if (run_id.size() != 15 || run_id[8] != '-') {
        return false;
    }
    for (std::size_t i = 0; i < run_id.size(); ++i) {
        if (i != 8 && (run_id[i] < '0' || run_id[i] > '9')) {
            return false;
        }
    }
    return true;
}

// Collects the top-level members "run_id", "root" and "completed_at" and stops the parse as soon as it
// has all three, so the records that follow them are never read.
class HeaderReader final : public nlohmann::json_sax<Json> {
  public:
    StateHeader header;
    int found = 0;

    bool null() override { return scalar(""); }
    bool boolean(bool value) override { return scalar(value ? "true" : "false"); }
    bool number_integer(number_integer_t value) override { return scalar(std::to_string(value)); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(std::to_string(value)); }
    bool number_float(number_float_t value, const string_t& text) override {
        (void)value;
        return scalar(text);
    }
    bool string(string_t& value) override { return scalar(value); }
    bool binary(binary_t&) override { return scalar(""); }
    bool start_object(std::size_t) override { return enter(); }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    bool key(string_t& value) override {
        if (depth_ == 1) {
            key_ = value;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    bool enter() {
        ++depth_;
        key_.clear();
        return depth_ == 1 || found < 3;
    }
    bool leave() {
        --depth_;
        return true;
    }
    bool scalar(const std::string& value) {
        if (depth_ != 1) {
            return true;
        }
        std::string* target = key_ == "run_id"         ? &header.run_id
                              : key_ == "root"         ? &header.root
                              : key_ == "completed_at" ? &header.completed_at
                                                       : nullptr;
        if (target) {
            *target = value;
            ++found;
        }
        return found < 3;  // false ends the parse early
    }

    int depth_ = 0;
    std::string key_;
};

}  // namespace

std::optional<StateHeader> read_state_header(const fs::path& path) {
    constexpr std::size_t HEAD_BYTES = 64 * 1024;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string head(HEAD_BYTES, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    HeaderReader reader;
    Json::sax_parse(head, &reader);
    if (reader.found < 3) {
        return std::nullopt;
    }
    return reader.header;
}

std::string normalized_root_text(const fs::path& root) {
    std::string text = support::path_to_utf8(absolute_lexical(root));
#ifdef _WIN32
    text = support::path_compare_key(absolute_lexical(root));
#endif
    return text;
}

FolderRunStore::FolderRunStore(fs::path base_dir, int history_limit, support::Clock* clock, bool create)
    : base_dir_(base_dir.empty() ? data_dir() / "folder-runs" : std::move(base_dir)),
      history_limit_(std::clamp(history_limit, 1, 500)),
      clock_(clock ? clock : &support::real_clock()) {
    if (create) {
        fs::create_directories(base_dir_);
    }
}

std::string FolderRunStore::key_for(const fs::path& root) const {
    return sha256_hex(key_bytes(root)).substr(0, 20);
}

fs::path FolderRunStore::state_path(const fs::path& root) const {
    return base_dir_ / ("active-" + key_for(root) + ".json");
}

std::string FolderRunStore::now_text() const {
    return support::iso_local(clock_->now());
}

std::optional<Json> FolderRunStore::resumable_state(const fs::path& absolute_root) const {
    const fs::path path = state_path(absolute_root);
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        return std::nullopt;
    }
    // Saved roots are UTF-8 texts (invalid bytes replaced), so the given root is compared in the same form.
    const auto is_same_root = [&](const std::string& saved_root) {
        return !saved_root.empty() &&
               normalized_root_text(support::utf8_to_path(support::sanitize_utf8(saved_root))) ==
                   normalized_root_text(absolute_root);
    };
    // A finished or foreign run is only moved to the history, so its start says enough; the whole file
    // (records included) is parsed only when it may be resumed or its start cannot be read.
    const auto header = read_state_header(path);
    if (header && !(header->completed_at.empty() && is_same_root(header->root))) {
        return std::nullopt;
    }
    Json previous = read_folder_state(path).value_or(Json::object());
    if (is_same_root(text_member(previous, "root")) && text_member(previous, "completed_at").empty()) {
        return previous;
    }
    return std::nullopt;
}

Json FolderRunStore::new_state(const fs::path& absolute_root, bool allow_upload) const {
    const auto now = clock_->now();
    Json state = Json::object();
    state["schema_version"] = 1;
    state["run_id"] = support::format_local(now, RUN_ID_PATTERN);
    state["root"] = support::path_to_utf8(absolute_root);
    state["started_at"] = support::iso_local(now);
    state["updated_at"] = support::iso_local(now);
    state["completed_at"] = "";
    state["phase"] = "scan";
    state["allow_upload"] = allow_upload;
    state["files_found"] = 0;
    state["scan_errors"] = Json::array();
    state["records"] = Json::object();
    return state;
}

FolderRunBegin FolderRunStore::peek(const fs::path& root, bool allow_upload, bool resume) const {
    const fs::path absolute_root = absolute_lexical(root);
    if (resume) {
        if (auto previous = resumable_state(absolute_root)) {
            (*previous)["allow_upload"] = allow_upload;
            (*previous)["phase"] = "resumed";
            return {std::move(*previous), state_path(absolute_root), true};
        }
    }
    return {new_state(absolute_root, allow_upload), state_path(absolute_root), false};
}

FolderRunBegin FolderRunStore::begin(const fs::path& root, bool allow_upload, bool resume) {
    const fs::path absolute_root = absolute_lexical(root);
    const fs::path path = state_path(absolute_root);

    std::error_code ec;
    if (fs::exists(path, ec)) {
        if (resume) {
            if (auto previous = resumable_state(absolute_root)) {
                (*previous)["allow_upload"] = allow_upload;
                (*previous)["phase"] = "resumed";
                if (!usable_run_id(text_member(*previous, "run_id"))) {
                    (*previous)["run_id"] = support::format_local(clock_->now(), RUN_ID_PATTERN);
                }
                save(path, *previous);
                return {std::move(*previous), path, true};
            }
        }
        const auto header = read_state_header(path);
        std::string run_id =
            header ? header->run_id : text_member(read_folder_state(path).value_or(Json::object()), "run_id");

        const fs::path history = base_dir_ / "history";
        fs::create_directories(history);
        if (!usable_run_id(run_id)) {
            run_id = support::format_local(clock_->now(), RUN_ID_PATTERN);
        }
        const std::string key = key_for(absolute_root);
        fs::path target = history / (key + "-" + run_id + ".json");
        for (int n = 1; fs::exists(target); ++n) {
            target = history / (key + "-" + run_id + "-" + std::to_string(n) + ".json");
        }
        // An archive is read without a journal: its unsaved changes go into it first.
        writer_.forget(path);
        if (fs::exists(support::journal_path(path), ec)) {
            if (auto previous = read_folder_state(path)) {
                write_whole(path, *previous, nullptr);
            }
            writer_.forget(path);
            support::remove_journal(path);
        }
        fs::rename(path, target);
        _prune_history(absolute_root);
    }

    Json state = new_state(absolute_root, allow_upload);
    save(path, state);
    return {std::move(state), path, false};
}

void FolderRunStore::save(const fs::path& path, Json& payload) {
    payload["updated_at"] = now_text();
    write_whole(path, payload, nullptr);
}

void FolderRunStore::save(const fs::path& path, Json& payload,
                          const std::vector<std::string>& record_members) {
    save_with(path, payload, RecordMembers::of(record_members));
}

void FolderRunStore::save_with(const fs::path& path, Json& payload, const RecordMembers& record_members) {
    payload["updated_at"] = now_text();
    write_whole(path, payload, &record_members);
}

void FolderRunStore::save_changes(const fs::path& path, Json& payload,
                                  const std::vector<std::string>& record_members,
                                  const std::vector<std::size_t>& changed) {
    save_changes_with(path, payload, RecordMembers::of(record_members), changed);
}

void FolderRunStore::save_changes_with(const fs::path& path, Json& payload,
                                       const RecordMembers& record_members,
                                       const std::vector<std::size_t>& changed) {
    payload["updated_at"] = now_text();
    move_records_last(payload);
    // A run that ends for now leaves a whole file: other programs read it as it is.
    const bool resting =
        !text_member(payload, "completed_at").empty() || text_member(payload, "phase") == "quota";
    if (resting || !writer_.append_changes(path, payload, record_members, changed)) {
        write_whole(path, payload, &record_members);
    }
}

void FolderRunStore::write_whole(const fs::path& path, Json& payload, const RecordMembers* members) {
    move_records_last(payload);
    if (members == nullptr) {
        writer_.write_whole(path, support::dump_json(payload) + "\n", payload);
        return;
    }
    const std::string outline = support::dump_json(payload);
    static constexpr std::string_view PLACEHOLDER = "\n  \"records\": {}";
    // Raw line feeds only occur between members (strings carry them escaped), so this is the top level's.
    const std::size_t at = outline.find(PLACEHOLDER);
    if (at == std::string::npos) {
        throw std::logic_error("state without an empty records member");
    }
    const std::size_t open_brace = at + PLACEHOLDER.size() - 2;
    // The record texts go to the file one by one: a state of many records is hundreds of megabytes, which
    // are never gathered in one buffer.
    const std::string_view head = std::string_view(outline).substr(0, open_brace);
    const std::string_view tail = std::string_view(outline).substr(open_brace + 2);
    writer_.write_whole(
        path,
        [&](const support::TextSink& sink) {
            sink(head);
            if (members->count == 0) {
                sink("{}");
            } else {
                sink("{\n");
                bool first = true;
                members->texts(0, members->count, [&](std::string_view text) {
                    if (!first) {
                        sink(",\n");
                    }
                    first = false;
                    sink(text);
                });
                sink("\n  }");
            }
            sink(tail);
            sink("\n");
        },
        payload);
}

bool FolderRunStore::has_incomplete_run(const fs::path& root) const {
    const auto header = read_folder_state_header(state_path(root));
    if (!header || header->empty()) {
        return false;
    }
    return text_member(*header, "completed_at").empty();
}

void FolderRunStore::_prune_history(const fs::path& root) {
    const fs::path history = base_dir_ / "history";
    std::error_code ec;
    if (!fs::is_directory(history, ec)) {
        return;
    }
    const std::string prefix = key_for(root) + "-";
    std::vector<std::pair<fs::file_time_type, fs::path>> archives;
    for (fs::directory_iterator it(history, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() + 5 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 5, 5, ".json") != 0) {
            continue;
        }
        std::error_code time_ec;
        const auto modified = fs::last_write_time(it->path(), time_ec);
        if (!time_ec) {
            archives.emplace_back(modified, it->path());
        }
    }
    // Newest first; equal times (archives made within one clock tick) fall back to the name, whose
    // suffix grows with every archive of the same run id.
    std::sort(archives.begin(), archives.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) {
            return a.first > b.first;
        }
        return a.second.filename().string() > b.second.filename().string();
    });
    const auto limit = static_cast<std::size_t>(history_limit_);
    if (archives.size() <= limit) {
        return;
    }
    // A few failed or cancelled runs must not push the last completed one out of the history: when it
    // lies beyond the limit, it takes the place of the oldest run that would have stayed.
    std::size_t completed = archives.size();
    for (std::size_t i = 0; i < archives.size(); ++i) {
        const auto header = read_state_header(archives[i].second);
        if (header && !header->completed_at.empty()) {
            completed = i;
            break;
        }
    }
    if (completed >= limit && completed < archives.size()) {
        std::swap(archives[limit - 1], archives[completed]);
    }
    for (std::size_t i = limit; i < archives.size(); ++i) {
        std::error_code remove_ec;
        fs::remove(archives[i].second, remove_ec);  // already gone is fine
    }
}

std::vector<fs::path> FolderRunStore::saved_run_files() const {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(base_dir_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("active-", 0) == 0 && name.size() > 12 &&
            name.compare(name.size() - 5, 5, ".json") == 0) {
            files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    const fs::path history = base_dir_ / "history";
    std::vector<fs::path> archived;
    for (fs::directory_iterator it(history, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".json") {
            archived.push_back(it->path());
        }
    }
    std::sort(archived.begin(), archived.end());
    files.insert(files.end(), archived.begin(), archived.end());
    return files;
}

namespace {

FolderRunRow row_of(const fs::path& file, const Json& state) {
    FolderRunRow row;
    row.path = file;
    row.root = text_member(state, "root");
    row.started_at = text_member(state, "started_at");
    row.completed_at = text_member(state, "completed_at");
    row.phase = text_member(state, "phase");
    const auto summary = state.find("summary");
    const Json empty = Json::object();
    const Json& sums = summary != state.end() ? *summary : empty;
    row.warnings = json_integer(sums, "warnings");
    row.clean = json_integer(sums, "clean");
    row.unknown = json_integer(sums, "unknown");
    row.errors = json_integer(sums, "errors");
    row.uploads = json_integer(sums, "uploads");
    row.files_found = json_integer(state, "files_found");
    const auto upload = state.find("allow_upload");
    row.allow_upload = upload != state.end() && upload->is_boolean() && upload->get<bool>();
    row.records = Json::object();
    return row;
}

void newest_first(std::vector<FolderRunRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const FolderRunRow& a, const FolderRunRow& b) {
        return a.started_at > b.started_at;
    });
}

}  // namespace

std::vector<FolderRunRow> FolderRunStore::list_runs() const {
    std::vector<FolderRunRow> rows;
    for (const fs::path& file : saved_run_files()) {
        auto state = read_folder_state(file);
        if (!state) {
            continue;
        }
        FolderRunRow row = row_of(file, *state);
        const auto records = state->find("records");
        if (records != state->end() && records->is_object()) {
            row.records = std::move(*records);
        }
        rows.push_back(std::move(row));
    }
    newest_first(rows);
    return rows;
}

std::vector<FolderRunRow> FolderRunStore::list_run_headers() const {
    // A file of the earlier layout, whose records come before its other members, is read to its end for
    // them: the files are read side by side, so the listing takes about as long as its largest file.
    const std::vector<fs::path> files = saved_run_files();
    std::vector<std::optional<Json>> headers(files.size());
    const unsigned cores = std::thread::hardware_concurrency();
    support::parallel_for(files.size(), std::clamp<std::size_t>(cores == 0 ? 1 : cores, 1, 8),
                          [&](std::size_t i) { headers[i] = read_folder_state_header(files[i]); });
    std::vector<FolderRunRow> rows;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (headers[i]) {
            rows.push_back(row_of(files[i], *headers[i]));
        }
    }
    newest_first(rows);
    return rows;
}

std::optional<FolderRunRow> FolderRunStore::run_header(const fs::path& root) const {
    const fs::path file = state_path(absolute_lexical(root));
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        return std::nullopt;
    }
    const auto header = read_folder_state_header(file);
    if (!header) {
        return std::nullopt;
    }
    return row_of(file, *header);
}

std::optional<std::vector<FolderFileResult>> FolderRunStore::load_run_records(const fs::path& path) const {
    return read_folder_state_records(path);
}

bool FolderRunStore::load_run_records(const fs::path& path, const FolderRecordReader& each) const {
    return read_folder_state_records(path, each);
}

}  // namespace mcd::core
