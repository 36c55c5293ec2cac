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
        if (budget == 0) {
            complete_ = false;
            if (added) {
                entries_.erase(found);
                return nullptr;
            }
        } else {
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
    }
    entry.seen = true;
    return &entry;
}

MatrixData MatrixCache::assemble(const std::vector<const Entry*>& lines) const {
    std::vector<int> totals(kind_labels_.size(), 0);
    for (const Entry* line : lines) {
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
    data.lines.reserve(lines.size());
    for (const Entry* line : lines) {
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
void MatrixCache::lines_from_all(const std::vector<Record>& records, std::size_t& budget,
                                 std::vector<const Entry*>& lines) {
    for (auto& [key, entry] : entries_) {
        entry.seen = false;
    }
    lines.reserve(records.size());
    for (const Record& record : records) {
        if (const Entry* line = line_of(source_of(record), budget)) {
            lines.push_back(line);
        }
    }
    std::erase_if(entries_, [](const auto& item) { return !item.second.seen; });
}

template <typename Record>
bool MatrixCache::lines_from_changes(const std::vector<Record>& records,
                                     std::span<const std::size_t> positions, std::size_t& budget,
                                     std::vector<const Entry*>& lines) {
    // Only the written positions: a known one keeps its place and key, new ones come at the end.
    lines = last_lines_;
    const std::size_t known = lines.size();
    for (const std::size_t position : positions) {
        if (position >= known) {
            continue;
        }
        if (position >= records.size() || budget == 0) {
            return false;
        }
        if (line_of(source_of(records[position]), budget) != lines[position]) {
            return false;  // another key at this place, or two places for one key
        }
    }
    for (std::size_t position = known; position < records.size(); ++position) {
        const Source source = source_of(records[position]);
        if (budget == 0 || entries_.contains(source.key)) {
            return false;
        }
        lines.push_back(line_of(source, budget));
    }
    return true;
}

template <typename Record>
std::optional<MatrixData> MatrixCache::build_from(const std::vector<Record>& records, std::size_t budget,
                                                  bool always, const RecordChanges* changes) {
    std::optional<std::span<const std::size_t>> positions;
    if (changes) {
        positions = changes->since(cursor_, records);
    }
    const bool was_complete = complete_;
    complete_ = true;
    worked_ = false;
    const std::size_t given = budget;
    std::vector<const Entry*> lines;
    const bool by_changes = positions && was_complete && last_lines_.size() <= records.size() &&
                            positions->size() <= records.size() / 4 &&
                            lines_from_changes(records, *positions, budget, lines);
    if (!by_changes) {
        budget = given;
        lines.clear();
        lines_from_all(records, budget, lines);
    }
    // Entries live in the map's own nodes: the same pointers in the same order are the same lines.
    const bool same = !worked_ && lines == last_lines_;
    last_lines_ = lines;
    if (same && !always) {
        return std::nullopt;
    }
    if (entries_.empty()) {  // kinds of earlier runs are not kept for ever
        kind_numbers_.clear();
        kind_labels_.clear();
        kind_folded_.clear();
    }
    return assemble(lines);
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
