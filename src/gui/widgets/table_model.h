#pragma once

#include <QAbstractTableModel>
#include <QFontMetrics>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "gui/rows/cell_text.h"
#include "gui/rows/row_map.h"
#include "gui/widgets/collated_key.h"

namespace mcd::gui {

// A column of a result table: key in the row maps, heading label, base width in pixels, alignment.
struct ColumnDef {
    std::string key;
    std::string label;
    int base_width = 100;
    Qt::Alignment anchor = Qt::AlignLeft;
};

// Key and label of the row-number column that every result table starts with.
inline constexpr const char* NUMBER_KEY = "number";
inline constexpr int NUMBER_WIDTH = 58;

// The rows of a result table in their shown order. Rows are kept as given and never copied per cell; a
// cell is formatted when the view asks for it, and the sort keys of a column are worked out on the first
// sort by that column and then kept for every row that does not change.
//
// New rows are taken in place where they can be: when every row shown so far (told apart by its identity)
// is still there, changed rows are announced as changed, new ones as inserted, and a new order (a changed
// row under a sort) as a layout change that carries the selection along. Only a list that drops rows (a
// filter change, another run) resets the model.
//
// A filter shows only the rows that contain its text in one of their filter values (file name, path,
// SHA-256, engine, verdict …); the sort applies to the shown rows, and a row that starts to match comes in
// like a new one.
class TableModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    // `columns` without the number column, which the model puts first. Identity keys name the row values
    // that tell a row apart across refreshes, first non-empty one wins.
    TableModel(const std::vector<ColumnDef>& columns, std::vector<std::string> identity_keys,
               QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    enum class Update { reset, in_place };
    // Replaces the rows; a sort chosen earlier is applied to them (stable on the given order).
    Update set_rows(RowList rows);
    // The same for shared rows: a row with the pointer of a row shown so far counts as unchanged.
    Update set_shared_rows(SharedRows rows);
    // Sorts by a column: the same column again flips the direction, another starts ascending.
    void sort_by_column(int column);
    // Sorts by a column in the given direction; -1: the rows in their given order.
    void set_sort(int column, bool reverse);

    // The row values a filter looks at.
    static const std::vector<std::string>& default_filter_keys();
    void set_filter_keys(std::vector<std::string> keys);
    // Shows only the rows with the text in one of their filter values, case-insensitively; blank: all.
    void set_filter(const std::string& text);
    const std::string& filter() const { return filter_text_; }
    // All rows, shown or not.
    std::size_t total_count() const { return rows_.size(); }

    void set_wrap(bool wrap);
    bool wrap() const { return wrap_; }
    // Wrapped cells depend on the width of their column.
    void set_column_width(int column, int width_px);

    const std::vector<ColumnDef>& columns() const { return columns_; }
    int column_of(const std::string& key) const;
    int sort_column() const { return sort_column_; }
    bool sort_reverse() const { return sort_reverse_; }

    // The row at a shown position with its number and every column key set (missing ones empty).
    RowMap row_copy(int row) const;
    const RowMap& row_at(int row) const { return *rows_[order_[static_cast<std::size_t>(row)]]; }
    std::string identity(int row) const;
    // The heading text: label, two blanks and ▲, ▼ or ↕.
    QString heading(int column) const;
    // The heading as shown: shortened with "…" before the marker where the column is too narrow.
    QString fitted_heading(int column) const;

  private:
    static constexpr int HEADING_PADDING = 14;

    struct Incoming;

    bool heading_fits(int column) const;
    void apply_sort(std::vector<std::size_t>& order);
    const std::vector<CollatedKey>& keys_of(int column);
    bool row_matches(const RowMap& row) const;
    void show_matching_rows();
    const std::string& value(int row, int column) const;
    std::string identity_of(const RowMap& values) const;
    void reset_to(SharedRows rows);
    bool match(const SharedRows& rows, Incoming& incoming) const;
    // False, and nothing changed, when a row shown so far would have to leave the table.
    bool take_in_place(SharedRows& rows, const Incoming& incoming);
    void move_rows(const std::vector<std::size_t>& interim, const std::vector<std::size_t>& order);

    std::vector<ColumnDef> columns_;
    std::vector<std::string> identity_keys_;
    SharedRows rows_;
    std::vector<std::size_t> order_;  // shown position to index in rows_
    // Each row's identity to the row: rows keep their object while unchanged, so a new list is matched
    // against the shown one by pointer first and by identity only for its new objects.
    std::unordered_map<std::string, const RowMap*> by_identity_;
    bool identities_unique_ = true;
    std::vector<std::optional<std::vector<CollatedKey>>> sort_keys_;
    std::vector<std::string> filter_keys_ = default_filter_keys();
    std::string filter_text_;
    std::string filter_folded_;
    std::vector<char> matches_;  // per index in rows_: passes the filter
    std::vector<int> widths_;
    int sort_column_ = -1;
    bool sort_reverse_ = false;
    bool wrap_ = true;
    QFontMetrics heading_metrics_;
};

}  // namespace mcd::gui
