#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/folder_workflow/run_records.h"
#include "core/website_workflow/run_store.h"
#include "gui/rows/record_changes.h"
#include "gui/rows/retired_entries.h"

namespace mcd::gui {

// Programs × kinds of findings ("{engine}: {result}") of a list of records.
struct MatrixData {
    struct Line {
        std::string name;
        std::vector<std::pair<int, int>> counts;  // (kind position, count > 0), by kind position
        bool operator==(const Line&) const = default;
    };
    std::vector<std::string> kinds;  // sorted case-insensitively
    std::vector<Line> lines;         // one per record, in record order
    std::vector<int> totals;         // per kind

    // The count of one line for one kind; 0 where the program has no such finding.
    int count(std::size_t line, std::size_t kind) const;

    bool operator==(const MatrixData&) const = default;
};

// The findings of each record kept between redraws: a record whose report did not change (same engine
// count, analysis date and hash) and whose name is the same keeps its counts, so a redraw during a run
// goes through the engines of the changed records only. Kinds are numbered once for the cache's life and
// put in their sorted order per build.
class MatrixCache {
  public:
    static constexpr std::size_t UNLIMITED = std::numeric_limits<std::size_t>::max();
    static constexpr std::size_t RELEASE_SLICE = 2000;

    // At most `budget` records are gone through anew; a record past that keeps its earlier counts, or is
    // left out while it has none yet (complete() is then false), and the next build starts with it.
    MatrixData build(const std::vector<core::FolderFileResult>& records, std::size_t budget = UNLIMITED);
    MatrixData build(const std::vector<core::WebsiteFileResult>& records, std::size_t budget = UNLIMITED);
    // The same, but nothing when no line changed since the last build. Where `changes` vouches for the
    // list, only the positions written since the last update are gone through.
    std::optional<MatrixData> update(const std::vector<core::FolderFileResult>& records, std::size_t budget,
                                     const RecordChanges* changes = nullptr);
    std::optional<MatrixData> update(const std::vector<core::WebsiteFileResult>& records, std::size_t budget,
                                     const RecordChanges* changes = nullptr);
    bool complete() const { return pending_.empty(); }
    // The lines of records that left the list wait aside (freeing 20,000 of them took 30 ms); each build
    // frees at most RELEASE_SLICE of them, and so does each call of this.
    void release_retired();
    bool releasing() const { return !retired_.empty(); }

  private:
    struct Entry {
        std::string fingerprint;
        std::string name;
        std::vector<std::pair<int, int>> counts;  // (kind number, count)
        bool seen = false;
    };
    struct Source {
        std::string key;
        std::string name;
        const std::optional<core::FileReport>* report;
    };

    template <typename Record>
    static Source source_of(const Record& record);
    template <typename Record>
    std::optional<MatrixData> build_from(const std::vector<Record>& records, std::size_t budget, bool always,
                                         const RecordChanges* changes);
    template <typename Record>
    bool lines_from_changes(const std::vector<Record>& records, std::span<const std::size_t> positions,
                            std::size_t& budget, std::vector<const Entry*>& lines);
    template <typename Record>
    void lines_from_all(const std::vector<Record>& records, std::size_t& budget, bool resumable,
                        std::vector<const Entry*>& lines);
    const Entry* line_of(const Source& source, std::size_t& budget);
    void count_findings(const core::FileReport& report, Entry& entry);
    MatrixData assemble(const std::vector<const Entry*>& lines) const;

    using Entries = std::unordered_map<std::string, Entry>;
    Entries entries_;
    RetiredEntries<Entries> retired_;  // taken out of entries_, freed a slice at a time
    std::unordered_map<std::string, int> kind_numbers_;
    std::vector<std::string> kind_labels_;
    std::vector<std::string> kind_folded_;
    std::vector<const Entry*> last_lines_;  // one per record position; nothing where none was worked out yet
    std::vector<std::size_t> pending_;      // positions a budget left for the next build, in list order
    RecordChanges::Cursor cursor_;
    bool worked_ = false;  // a line was worked out anew in the current build
};

MatrixData _matrix_data(const std::vector<core::FolderFileResult>& records);
MatrixData _matrix_data(const std::vector<core::WebsiteFileResult>& records);

}  // namespace mcd::gui
