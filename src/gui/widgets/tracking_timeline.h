#pragma once

#include <QTableWidget>

#include "gui/rows/tracking_rows.h"

namespace mcd::gui {

// The answers read for one tracked file as a grid: a row per tracked engine, a column per day, each cell
// "erkannt" (red) or "sauber" (green), empty where that day's answer had no verdict of the engine.
// Read only; the newest day is scrolled into view.
class TrackingTimeline : public QTableWidget {
    Q_OBJECT

  public:
    static constexpr int MAX_SHOWN_ROWS = 6;

    explicit TrackingTimeline(QWidget* parent);

    void show_timeline(const Timeline& timeline);
    // The cell text of an engine on a day ("" when there is none).
    QString mark_at(const QString& engine, const QString& day) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  private:
    int height_for_rows(int rows) const;
};

}  // namespace mcd::gui
