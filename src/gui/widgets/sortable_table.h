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

#include "gui/rows/descriptions.h"
#include "gui/rows/row_map.h"
#include "gui/widgets/table_model.h"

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
};

// A framed result table with its toolbar ("Spalten", "Umbruch", "Breite optimieren"), the "Nr." column,
// sorting by heading click, wrapped or shortened cells, yellow rows for detections, heading and row tips.
class SortableTable : public QFrame {
    Q_OBJECT

  public:
    static constexpr int MIN_OPTIMISE_WIDTH = 600;
    static constexpr int OPTIMISE_RETRY_MS = 100;

    SortableTable(QWidget* parent, const std::vector<ColumnDef>& columns, TableOptions options = {});
    ~SortableTable() override;

    // Replaces the rows. The sort, the selection (by row identity) and the scroll position stay.
    void set_rows(RowList rows);
    // The same for rows kept by a row cache: rows with their earlier pointer count as unchanged.
    void set_shared_rows(SharedRows rows);
    std::optional<RowMap> selected_row() const;
    RowList selected_rows() const;
    std::size_t row_count() const;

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

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build_toolbar();
    void apply_visible_columns();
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
};

}  // namespace mcd::gui
