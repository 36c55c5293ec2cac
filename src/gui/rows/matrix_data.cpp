#include "gui/rows/matrix_data.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "core/support/text.h"
#include "gui/rows/result_rows.h"

namespace mcd::gui {

namespace {

// A kind is told apart by engine name and detection name (the category where the name is empty); the
// label text is made once per kind, not once per finding.
struct KindKey {
    std::string_view engine;
    std::string_view result;
    std::string_view category;
    bool operator==(const KindKey&) const = default;
};

struct KindHash {
    std::size_t operator()(const KindKey& key) const {
        const std::hash<std::string_view> hash;
        return hash(key.engine) * 31u + hash(key.result) * 17u + hash(key.category);
    }
};

class MatrixBuilder {
  public:
    void reserve(std::size_t records) { data_.lines.reserve(records); }

    // The report must outlive the builder: kinds refer to its texts until finish.
    void add(std::string name, const std::optional<core::FileReport>& report) {
        MatrixData::Line line{name.empty() ? std::string("Datei") : std::move(name), {}};
        if (report) {
            line.counts.reserve(8);  // a typical false positive has a handful of detections
            for (const core::EngineResult& engine : report->engines) {
                if (!engine.is_detection()) {
                    continue;
                }
                const KindKey key{
                    engine.engine, engine.result,
                    engine.result.empty() ? std::string_view(engine.category) : std::string_view()};
                const auto [entry, added] = index_.try_emplace(key, static_cast<int>(kinds_.size()));
                if (added) {
                    kinds_.push_back(finding_label(engine));
                }
                auto found = std::find_if(line.counts.begin(), line.counts.end(),
                                          [&](const auto& c) { return c.first == entry->second; });
                if (found == line.counts.end()) {
                    line.counts.emplace_back(entry->second, 1);
                } else {
                    ++found->second;
                }
            }
        }
        data_.lines.push_back(std::move(line));
    }

    // Puts the kinds in their sorted order and renumbers every line's counts to match.
    MatrixData finish() {
        std::vector<std::string> folded;
        folded.reserve(kinds_.size());
        for (const std::string& kind : kinds_) {
            folded.push_back(support::casefold(kind));
        }
        std::vector<int> order(kinds_.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return folded[static_cast<std::size_t>(a)] < folded[static_cast<std::size_t>(b)];
        });
        std::vector<int> position(kinds_.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            position[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
            data_.kinds.push_back(kinds_[static_cast<std::size_t>(order[i])]);
        }
        data_.totals.assign(kinds_.size(), 0);
        for (MatrixData::Line& line : data_.lines) {
            for (auto& [kind, count] : line.counts) {
                kind = position[static_cast<std::size_t>(kind)];
                data_.totals[static_cast<std::size_t>(kind)] += count;
            }
            std::sort(line.counts.begin(), line.counts.end());
        }
        return std::move(data_);
    }

  private:
    std::unordered_map<KindKey, int, KindHash> index_;
    std::vector<std::string> kinds_;
    MatrixData data_;
};

}  // namespace

int MatrixData::count(std::size_t line, std::size_t kind) const {
    const auto& counts = lines[line].counts;
    const auto found =
        std::lower_bound(counts.begin(), counts.end(), std::pair<int, int>(static_cast<int>(kind), 0));
    return found != counts.end() && found->first == static_cast<int>(kind) ? found->second : 0;
}

MatrixData _matrix_data(const std::vector<core::FolderFileResult>& records) {
    MatrixBuilder builder;
    builder.reserve(records.size());
    for (const core::FolderFileResult& record : records) {
        builder.add(support::path_to_utf8(record.local_file.path.filename()), record.report);
    }
    return builder.finish();
}

MatrixData _matrix_data(const std::vector<core::WebsiteFileResult>& records) {
    MatrixBuilder builder;
    builder.reserve(records.size());
    for (const core::WebsiteFileResult& record : records) {
        builder.add(record.file_name(), record.report);
    }
    return builder.finish();
}

}  // namespace mcd::gui
