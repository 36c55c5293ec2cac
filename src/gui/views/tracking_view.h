#pragma once

#include <optional>
#include <string>

#include "gui/actions/tracking_actions.h"
#include "gui/rows/row_map.h"
#include "gui/views/base_view.h"

class QBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace mcd::gui {

class TrackingTimeline;

// "Meldungen verfolgen": every detection of the user's files that the program follows, with its state,
// the days since the sending and to the clearing; "Als gesendet markieren…", "Jetzt nachprüfen" with its
// progress and result, and the timeline of the selected file (engine × day).
class TrackingView : public BaseView {
    Q_OBJECT

  public:
    // The recheck's lines the view shows below its message.
    static constexpr std::size_t RECHECK_LINES_SHOWN = 3;

    TrackingView(QWidget* parent, TrackingActions& actions);
    bool hasHeightForWidth() const override;

    void refresh(const AppState& state) override;
    SortableTable* table() const override { return table_; }

    // Adds a button to the action row, after the view's own ones and before the status at its right end.
    void add_action(QPushButton* button);

    QLabel* summary_label() const { return summary_; }
    QLabel* clearing_label() const { return clearing_; }
    QLabel* status_label() const { return status_; }
    QLabel* recheck_label() const { return recheck_; }
    QLabel* timeline_title() const { return timeline_title_; }
    QPushButton* mark_sent_button() const { return mark_sent_; }
    QPushButton* recheck_button() const { return recheck_button_; }
    QPushButton* cancel_button() const { return cancel_; }
    QProgressBar* progress_bar() const { return progress_; }
    TrackingTimeline* timeline() const { return timeline_; }

  private:
    QWidget* build_actions(QWidget* parent);
    void show_selected_timeline();

    TrackingActions& actions_;
    TrackingSnapshot snapshot_;
    RowList shown_rows_;
    QLabel* summary_ = nullptr;
    QLabel* clearing_ = nullptr;
    QBoxLayout* action_row_ = nullptr;
    int action_insert_at_ = 0;
    QPushButton* mark_sent_ = nullptr;
    QPushButton* recheck_button_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* recheck_ = nullptr;
    SortableTable* table_ = nullptr;
    QLabel* timeline_title_ = nullptr;
    TrackingTimeline* timeline_ = nullptr;
    std::string timeline_sha_;
};

}  // namespace mcd::gui
