#pragma once

#include <QTableView>

namespace mcd::gui {

// The table part of a result table: a flat list with headings, scrolled a row per wheel notch. Wheel
// events never leave it, so the page around it does not scroll while the pointer is over a table; small
// touchpad deltas add up until they make a notch.
class ResultsView : public QTableView {
    Q_OBJECT

  public:
    explicit ResultsView(QWidget* parent = nullptr);

    void set_visible_rows(int rows) { visible_rows_ = rows; }
    QSize sizeHint() const override;

  signals:
    // Enter or Return on the current row.
    void activation_requested(const QModelIndex& index);
    // Ctrl+C (the platform's copy keys).
    void copy_requested();

  protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    int visible_rows_ = 9;
    int wheel_rest_ = 0;
};

}  // namespace mcd::gui
