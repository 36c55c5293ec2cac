#pragma once

#include <QFrame>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include "gui/widgets/tip_window.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/setup/settings.h"
#include "gui/actions/table_actions.h"
#include "gui/rows/descriptions.h"
#include "gui/rows/row_map.h"
#include "gui/widgets/table_model.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollBar;
class QTableView;
class QToolButton;

namespace mcd::gui {

class HeaderTip;
class ResultsView;

struct TableOptions {
    DescriptionMap descriptions;                     // heading tips
    std::function<void(const RowMap&)> on_activate;  // double-click or Enter on a row
    int height = 9;                                  // visible rows
    bool multi_select = false;
    // Row values that identify a row across refreshes (a selection follows its row, not its line).
    std::vector<std::string> identity_keys = {"sha256_full", "engine"};
    // Row values the filter field looks at; empty: file name, path, SHA-256, engine and verdict.
    std::vector<std::string> filter_keys;
};

// A framed result table with its toolbar ("Spalten", "Umbruch", "Breite optimieren" and the filter field),
// the "Nr." column, sorting by heading click (German collation), wrapped or shortened cells, yellow rows
// for detections, heading and row tips, a row menu and Ctrl+C for the selected rows. Columns can be moved
// and resized; their widths follow the table's width.
class SortableTable : public QFrame {
    Q_OBJECT

  public:
    static constexpr int MIN_OPTIMISE_WIDTH = 600;
    static constexpr int OPTIMISE_RETRY_MS = 100;
    // Typing pauses this long before the filter is applied.
    static constexpr int FILTER_DELAY_MS = 150;

    SortableTable(QWidget* parent, const std::vector<ColumnDef>& columns, TableOptions options = {});
    ~SortableTable() override;

    // Replaces the rows. The sort, the selection (by row identity) and the scroll position stay.
    void set_rows(RowList rows);
    // The same for rows kept by a row cache: rows with their earlier pointer count as unchanged.
    void set_shared_rows(SharedRows rows);
    std::optional<RowMap> selected_row() const;
    RowList selected_rows() const;
    // Rows shown (with a filter, those that match) and rows in all.
    std::size_t row_count() const;
    std::size_t total_row_count() const;

    // The filter field: focused with its text selected; the filter applied at once.
    QLineEdit* filter_field() const { return filter_; }
    QLabel* filter_count_label() const { return filter_count_; }
    void focus_filter();
    void set_filter_text(const std::string& text);

    // The row menu's and the copy command's commands; none: no row menu, nothing copied.
    void set_table_actions(TableActions* actions) { actions_ = actions; }
    // Opens the row menu for the row at a position of the view's viewport (object name "rowMenu").
    QMenu* open_row_menu(const QPoint& viewport_position);
    // The selected rows in shown order as tab-separated lines under a line of the shown column headings.
    std::string selected_rows_text() const;
    void copy_selected_rows();

    // Column order, widths, hidden columns and sort, to keep them across starts.
    core::TableLayout layout() const;
    // Applies a kept layout; columns it does not know keep their place after the known ones.
    void apply_layout(const core::TableLayout& layout);

    void sort_by(const std::string& key);
    void toggle_wrap();
    void optimize_widths();
    // Optimises the widths once, as soon as the table is at least 600 px wide.
    void ensure_initial_optimization();

    QTableView* tree() const;
    QScrollBar* v_scroll() const;
    QToolButton* columns_button() const { return columns_button_; }
    QPushButton* wrap_button() const { return wrap_button_; }
    QPushButton* optimize_button() const { return optimize_button_; }
    TableModel* model() const { return model_; }
    HeaderTip* header_tip() const { return header_tip_; }
    TipWindow* row_tip() const { return row_tip_; }

    bool wrap() const { return model_->wrap(); }
    bool optimised_once() const { return optimised_once_; }
    std::string sort_column() const;
    bool sort_reverse() const { return model_->sort_reverse(); }
    bool column_visible(const std::string& key) const;
    void set_column_visible(const std::string& key, bool visible);

  signals:
    // The user moved, resized, hid or sorted columns (also when the widths followed the table's width).
    void layout_changed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    static constexpr int MIN_COLUMN_WIDTH = 45;  // the narrowest a column gets, by hand or by scaling
    void build_toolbar();
    QWidget* build_filter(QWidget* toolbar);
    void apply_filter();
    void update_filter_count();
    void apply_visible_columns(bool optimise = true);
    void capture_widths();
    void follow_width(int width);
    void activate(const QModelIndex& index);
    void update_row_tip(const QPoint& position);
    void hide_row_tip();
    void follow_scroll_with_row_tip();
    std::vector<std::string> selected_identities() const;
    void restore_selection(const std::vector<std::string>& identities);

    TableModel* model_;
    ResultsView* view_;
    QWidget* viewport_ = nullptr;
    QToolButton* columns_button_ = nullptr;
    QMenu* columns_menu_ = nullptr;
    QPushButton* wrap_button_ = nullptr;
    QPushButton* optimize_button_ = nullptr;
    HeaderTip* header_tip_ = nullptr;
    std::function<void(const RowMap&)> on_activate_;
    bool optimised_once_ = false;
    QTimer optimise_retry_;
    QPointer<TipWindow> row_tip_;
    std::string row_tip_identity_;
    std::string row_tip_pressed_;            // the row clicked last: no tip until the pointer leaves it
    std::optional<QPoint> row_tip_pointer_;  // where the pointer rests over the rows
    QLineEdit* filter_ = nullptr;
    QLabel* filter_count_ = nullptr;
    QTimer filter_delay_;
    TableActions* actions_ = nullptr;
    // The widths the columns follow: taken when widths are set (by the user, an optimisation or a kept
    // layout) at the table width then. A resize fits optimised widths anew and scales the user's own,
    // so shrinking and growing loses nothing.
    std::vector<int> reference_widths_;
    int reference_width_ = 0;
    bool scaling_ = false;  // the table sets widths itself
    bool widths_by_user_ = false;
    bool applying_layout_ = false;
};

}  // namespace mcd::gui
