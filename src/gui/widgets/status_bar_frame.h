#pragma once

#include <QFrame>
#include <QString>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace mcd::gui {

// The window's status bar: the activity text first, then the other texts in one row. When the activity
// text does not fit its share of that row on one line (a run's summary on a small window), it takes a
// line of its own above the row instead of wrapping into a tall column beside the others.
class StatusBarFrame : public QFrame {
  public:
    explicit StatusBarFrame(QWidget* parent);

    // The activity label is created here; the other items are added to `row()` after it.
    QLabel* activity() const { return activity_; }
    QHBoxLayout* row() const { return row_; }
    void set_activity_text(const QString& text);
    bool activity_on_own_line() const { return own_line_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void place_activity();

    QVBoxLayout* lines_ = nullptr;
    QHBoxLayout* row_ = nullptr;
    QLabel* activity_ = nullptr;
    bool own_line_ = false;
};

}  // namespace mcd::gui
