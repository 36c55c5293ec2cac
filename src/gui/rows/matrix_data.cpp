#include "gui/rows/matrix_data.h"

#include <algorithm>
#include <numeric>
#include <type_traits>
#include <unordered_map>

#include "core/support/text.h"
#include "gui/rows/result_rows.h"

namespace mcd::gui {

namespace {

// What tells a record's report apart cheaply, without going through its engines: a new answer of the
// service has another analysis date, and its counts per category come with it.
std::string fingerprint_of(const std::string& name, const std::optional<core::FileReport>& report) {
    std::string text = name;
    if (report) {
        text += '\x1f';
        text += std::to_string(report->engines.size());
        text += '/';
        text += std::to_string(report->last_analysis_date.value_or(0));
        text += '/';
        text += report->sha256;
        for (const auto& [category, count] : report->stats) {
            text += '/';
            text += category;
            text += std::to_string(count);
        }
    }
    return text;
}

}  // namespace

void MatrixCache::count_findings(const core::FileReport& report, Entry& entry) {
    entry.counts.clear();
    for (const core::EngineResult& engine : report.engines) {
        if (!engine.is_detection()) {
            continue;
        }
        // A kind is told apart by engine name and detection name (the category where the name is empty).
        std::string key = engine.engine;
        key += '\x1f';
        key += engine.result;
        key += '\x1f';
        if (engine.result.empty()) {
            key += engine.category;
        }
        const auto [found, added] =
            kind_numbers_.try_emplace(std::move(key), static_cast<int>(kind_labels_.size()));
        if (added) {
            kind_labels_.push_back(finding_label(engine));
            kind_folded_.push_back(support::casefold(kind_labels_.back()));
        }
        auto counted = std::find_if(entry.counts.begin(), entry.counts.end(),
                                    [&](const auto& count) { return count.first == found->second; });
        if (counted == entry.counts.end()) {
            entry.counts.emplace_back(found->second, 1);
        } else {
            ++counted->second;
        }
    }
}

const MatrixCache::Entry* MatrixCache::line_of(const Source& source, std::size_t& budget) {
    std::string fingerprint = fingerprint_of(source.name, *source.report);
    const auto [found, added] = entries_.try_emplace(source.key);
    Entry& entry = found->second;
    if (added || entry.fingerprint != fingerprint) {
        --budget;
        worked_ = true;
        entry.fingerprint = std::move(fingerprint);
        entry.name = source.name.empty() ? std::string("Datei") : source.name;
        if (*source.report) {
            count_findings(**source.report, entry);
        } else {
            entry.counts.clear();
        }
    }
    entry.seen = true;
    return &entry;
}

MatrixData MatrixCache::assemble(const std::vector<const Entry*>& lines) const {
    std::vector<int> totals(kind_labels_.size(), 0);
    std::size_t shown_lines = 0;
    for (const Entry* line : lines) {
        if (line == nullptr) {
            continue;
        }
        ++shown_lines;
        for (const auto& [kind, count] : line->counts) {
            totals[static_cast<std::size_t>(kind)] += count;
        }
    }
    std::vector<int> used;
    for (std::size_t kind = 0; kind < totals.size(); ++kind) {
        if (totals[kind] > 0) {
            used.push_back(static_cast<int>(kind));
        }
    }
    std::stable_sort(used.begin(), used.end(), [&](int a, int b) {
        return kind_folded_[static_cast<std::size_t>(a)] < kind_folded_[static_cast<std::size_t>(b)];
    });
    MatrixData data;
    std::vector<int> column(kind_labels_.size(), -1);
    for (const int kind : used) {
        column[static_cast<std::size_t>(kind)] = static_cast<int>(data.kinds.size());
        data.kinds.push_back(kind_labels_[static_cast<std::size_t>(kind)]);
        data.totals.push_back(totals[static_cast<std::size_t>(kind)]);
    }
    data.lines.reserve(shown_lines);
    for (const Entry* line : lines) {
        if (line == nullptr) {
            continue;
        }
        MatrixData::Line& shown = data.lines.emplace_back();
        shown.name = line->name;
        shown.counts.reserve(line->counts.size());
        for (const auto& [kind, count] : line->counts) {
            shown.counts.emplace_back(column[static_cast<std::size_t>(kind)], count);
        }
        std::sort(shown.counts.begin(), shown.counts.end());
    }
    return data;
}

template <typename Record>
MatrixCache::Source MatrixCache::source_of(const Record& record) {
    if constexpr (std::is_same_v<Record, core::FolderFileResult>) {
        return {record.sha256(), support::path_to_utf8(record.local_file.path.filename()), &record.report};
    } else {
        return {record.sha256().empty() ? record.source_url : record.sha256(), record.file_name(),
                &record.report};
    }
}

template <typename Record>
void MatrixCache::lines_from_all(const std::vector<Record>& records, std::size_t& budget, bool resumable,
                                 std::vector<const Entry*>& lines) {
    pending_.clear();
    for (auto& [key, entry] : entries_) {
        entry.seen = false;
    }
    // Where the next build can go on from here, the budget counts every record looked at; elsewhere only
    // the lines worked out anew, so that every build gets further.
    const std::size_t looks = resumable ? budget : UNLIMITED;
    lines.reserve(records.size());
    for (std::size_t position = 0; position < records.size(); ++position) {
        const Source source = source_of(records[position]);
        if (budget == 0 || position >= looks) {
            // Past the budget not even the fingerprint is worked out: a known line keeps its counts until
            // a later call looked at it, a new one waits.
            pending_.push_back(position);
            const auto found = entries_.find(source.key);
            if (found == entries_.end()) {
                lines.push_back(nullptr);
            } else {
                found->second.seen = true;
                lines.push_back(&found->second);
            }
        } else {
            lines.push_back(line_of(source, budget));
        }
    }
    retired_.take_unkept(entries_, [](const Entry& entry) { return entry.seen; });
}

template <typename Record>
bool MatrixCache::lines_from_changes(const std::vector<Record>& records,
                                     std::span<const std::size_t> positions, std::size_t& budget,
                                     std::vector<const Entry*>& lines) {
    // Only what an earlier call left, the written positions and the new ones at the end: a known line keeps
    // its place and key.
    if (last_lines_.size() > records.size()) {
        return false;
    }
    lines = last_lines_;
    const std::size_t known = lines.size();
    lines.resize(records.size(), nullptr);
    if (std::any_of(positions.begin(), positions.end(),
                    [&](std::size_t position) { return position >= records.size(); })) {
        return false;
    }
    std::vector<std::size_t> left = pending_;  // and every position added since the last build
    for (std::size_t position = known; position < records.size(); ++position) {
        left.push_back(position);
    }
    const std::vector<std::size_t> todo = positions_to_visit(std::move(left), positions);
    const std::size_t looks = budget;
    for (std::size_t at = 0; at < todo.size(); ++at) {
        const std::size_t position = todo[at];
        if (at == looks) {
            pending_.assign(todo.begin() + static_cast<std::ptrdiff_t>(at), todo.end());
            return true;
        }
        const Source source = source_of(records[position]);
        if (lines[position] == nullptr) {
            if (entries_.contains(source.key)) {
                return false;  // two places for one key: only a whole walk settles which one counts
            }
            lines[position] = line_of(source, budget);
        } else if (line_of(source, budget) != lines[position]) {
            return false;  // another key at this place, or two places for one key
        }
    }
    pending_.clear();
    return true;
}

template <typename Record>
std::optional<MatrixData> MatrixCache::build_from(const std::vector<Record>& records, std::size_t budget,
                                                  bool always, const RecordChanges* changes) {
    std::optional<std::span<const std::size_t>> positions;
    if (changes) {
        positions = changes->since(cursor_, records);
    }
    worked_ = false;
    const std::size_t given = budget;
    std::vector<const Entry*> lines;
    release_retired();
    const bool by_changes = positions && lines_from_changes(records, *positions, budget, lines);
    if (!by_changes) {
        budget = given;
        lines.clear();
        lines_from_all(records, budget, changes && changes->tracks(records), lines);
    }
    // Entries live in the map's own nodes: the same pointers in the same order are the same lines.
    const bool same = !worked_ && lines == last_lines_;
    last_lines_ = std::move(lines);
    if (same && !always) {
        return std::nullopt;
    }
    if (entries_.empty()) {  // kinds of earlier runs are not kept for ever
        kind_numbers_.clear();
        kind_labels_.clear();
        kind_folded_.clear();
    }
    return assemble(last_lines_);
}

void MatrixCache::release_retired() {
    retired_.release(RELEASE_SLICE);
}

MatrixData MatrixCache::build(const std::vector<core::FolderFileResult>& records, std::size_t budget) {
    return *build_from(records, budget, true, nullptr);
}

MatrixData MatrixCache::build(const std::vector<core::WebsiteFileResult>& records, std::size_t budget) {
    return *build_from(records, budget, true, nullptr);
}

std::optional<MatrixData> MatrixCache::update(const std::vector<core::FolderFileResult>& records,
                                              std::size_t budget, const RecordChanges* changes) {
    return build_from(records, budget, false, changes);
}

std::optional<MatrixData> MatrixCache::update(const std::vector<core::WebsiteFileResult>& records,
                                              std::size_t budget, const RecordChanges* changes) {
    return build_from(records, budget, false, changes);
}

int MatrixData::count(std::size_t line, std::size_t kind) const {
    const auto& counts = lines[line].counts;
    const auto found =
        std::lower_bound(counts.begin(), counts.end(), std::pair<int, int>(static_cast<int>(kind), 0));
    return found != counts.end() && found->first == static_cast<int>(kind) ? found->second : 0;
}

MatrixData _matrix_data(const std::vector<core::FolderFileResult>& records) {
    return MatrixCache().build(records);
}

MatrixData _matrix_data(const std::vector<core::WebsiteFileResult>& records) {
    return MatrixCache().build(records);
}

}  // namespace mcd::gui
