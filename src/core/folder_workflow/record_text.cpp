// The saved text of a folder-run record, written without building the JSON value first.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/folder_workflow/run_records.h"
#include "core/support/json_file.h"
#include "core/support/text.h"

namespace mcd::core {

namespace {

// Writes the saved record object the way dump_json lays it out (2 spaces per level, one member or element
// per line, ": " after names), without building the JSON value first: a run of many records renders each
// one once per change, and building and formatting the generic value costs several times more.
class RecordWriter {
  public:
    explicit RecordWriter(std::string& out) : out_(out) {}

    void text(std::string_view value) {
        const bool plain = std::none_of(value.begin(), value.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\';
        });
        if (plain && support::is_valid_utf8(value)) {
            out_ += '"';
            out_ += value;
            out_ += '"';
        } else {
            out_ += support::dump_json(Json(std::string(value)));  // escapes and replacements as everywhere
        }
    }
    void number(long long value) { out_ += std::to_string(value); }
    void number(std::uint64_t value) { out_ += std::to_string(value); }
    void boolean(bool value) { out_ += value ? "true" : "false"; }
    void null() { out_ += "null"; }

    // Containers: open, then each element after item() or name(), then close.
    void open(char bracket, bool empty) {
        out_ += bracket;
        ++depth_;
        first_ = true;
        empty_ = empty;
    }
    void close(char bracket) {
        --depth_;
        if (!empty_) {
            out_ += '\n';
            indent();
        }
        out_ += bracket;
        empty_ = false;
        first_ = false;
    }
    void item() {
        out_ += first_ ? "\n" : ",\n";
        first_ = false;
        indent();
    }
    void name(std::string_view key) {
        item();
        text(key);
        out_ += ": ";
    }
    void text_member(std::string_view key, std::string_view value) {
        name(key);
        text(value);
    }

  private:
    void indent() { out_.append(static_cast<std::size_t>(depth_) * 2, ' '); }

    std::string& out_;
    int depth_ = 2;  // a member of "records", itself a member of the state
    bool first_ = true;
    bool empty_ = false;
};

bool has_repeated_keys(const ReportStats& stats) {
    for (std::size_t i = 0; i < stats.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (stats[i].first == stats[j].first) {
                return true;
            }
        }
    }
    return false;
}

// The generic path: the record's saved object formatted by dump_json, indented for its place.
std::string render_through_json(const FolderFileResult& record) {
    const std::string value = support::dump_json(record.as_dict());
    std::string member = "    " + support::dump_json(Json(record.sha256())) + ": ";
    for (const char c : value) {
        member += c;
        if (c == '\n') {
            member += "    ";
        }
    }
    return member;
}

}  // namespace

std::string render_record_member(const FolderFileResult& record) {
    if (record.report && has_repeated_keys(record.report->stats)) {
        return render_through_json(record);  // the saved object keeps one member per name
    }
    std::string out;
    out.reserve(1024 + (record.report ? record.report->engines.size() * 200 : 0));
    out += "    ";
    RecordWriter w(out);
    w.text(record.sha256());
    out += ": ";
    w.open('{', false);
    w.name("local_file");
    w.open('{', false);
    w.text_member("path", support::path_to_utf8(record.local_file.path));
    w.text_member("sha256", record.local_file.sha256);
    w.name("size");
    w.number(static_cast<std::uint64_t>(record.local_file.size));
    w.text_member("signature_status", record.local_file.signature_status);
    w.text_member("signer", record.local_file.signer);
    w.close('}');
    w.name("paths");
    w.open('[', record.paths.empty());
    for (const auto& path : record.paths) {
        w.item();
        w.text(support::path_to_utf8(path));
    }
    w.close(']');
    w.text_member("status", record.status.word());
    w.name("report");
    if (const auto& report = record.report) {
        w.open('{', false);
        w.text_member("sha256", report->sha256);
        w.text_member("file_name", report->file_name);
        w.name("last_analysis_date");
        if (report->last_analysis_date) {
            w.number(*report->last_analysis_date);
        } else {
            w.null();
        }
        w.name("stats");
        w.open('{', report->stats.empty());
        for (const auto& [key, count] : report->stats) {
            w.name(key);
            w.number(count);
        }
        w.close('}');
        w.name("engines");
        w.open('[', report->engines.empty());
        for (const EngineResult& engine : report->engines) {
            w.item();
            w.open('{', false);
            w.text_member("engine", engine.engine);
            w.text_member("category", engine.category);
            w.text_member("result", engine.result);
            w.text_member("method", engine.method);
            w.text_member("version", engine.version);
            w.text_member("update", engine.update);
            w.close('}');
        }
        w.close(']');
        w.text_member("permalink", report->permalink);
        w.close('}');
    } else {
        w.null();
    }
    w.text_member("analysis_id", record.analysis_id);
    w.name("uploaded");
    w.boolean(record.uploaded);
    w.text_member("error", record.error);
    w.text_member("last_checked_at", record.last_checked_at);
    w.text_member("skip_reason", record.skip_reason);
    w.close('}');
    return out;
}

}  // namespace mcd::core
