#include "gui/widgets/tracking_timeline.h"

#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

#include "gui/text.h"

namespace mcd::gui {

TrackingTimeline::TrackingTimeline(QWidget* parent) : QTableWidget(parent) {
    setObjectName(QStringLiteral("trackingTimeline"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::TabFocus);
    horizontalHeader()->setDefaultSectionSize(86);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TrackingTimeline::show_timeline(const Timeline& timeline) {
    clear();
    setRowCount(static_cast<int>(timeline.engines.size()));
    setColumnCount(static_cast<int>(timeline.days.size()));
    QStringList days;
    for (const std::string& day : timeline.days) {
        days << qs(day);
    }
    setHorizontalHeaderLabels(days);
    QStringList engines;
    for (const std::string& engine : timeline.engines) {
        engines << qs(engine);
    }
    setVerticalHeaderLabels(engines);
    for (std::size_t row = 0; row < timeline.marks.size(); ++row) {
        for (std::size_t column = 0; column < timeline.marks[row].size(); ++column) {
            const Timeline::Mark mark = timeline.marks[row][column];
            auto* item = new QTableWidgetItem(QString::fromUtf8(mark_text(mark)));
            item->setTextAlignment(Qt::AlignCenter);
            if (mark == Timeline::Mark::detected) {
                item->setBackground(QBrush(QColor(0xf6, 0xd2, 0xd2)));
                item->setForeground(QBrush(QColor(0x8a, 0x1c, 0x1c)));
            } else if (mark == Timeline::Mark::clean) {
                item->setBackground(QBrush(QColor(0xd5, 0xef, 0xd8)));
                item->setForeground(QBrush(QColor(0x1b, 0x7f, 0x24)));
            }
            setItem(static_cast<int>(row), static_cast<int>(column), item);
        }
    }
    if (rowCount() > 0 && columnCount() > 0) {
        scrollToItem(item(0, columnCount() - 1));
    }
    updateGeometry();
}

int TrackingTimeline::height_for_rows(int rows) const {
    int height = horizontalHeader()->sizeHint().height() + 2 * frameWidth() +
                 horizontalScrollBar()->sizeHint().height();
    for (int row = 0; row < rows; ++row) {
        height += row < rowCount() ? rowHeight(row) : verticalHeader()->defaultSectionSize();
    }
    return height;
}

QSize TrackingTimeline::sizeHint() const {
    // As high as its rows (at most MAX_SHOWN_ROWS, then it scrolls).
    return {QTableWidget::sizeHint().width(), height_for_rows(std::clamp(rowCount(), 1, MAX_SHOWN_ROWS))};
}

QSize TrackingTimeline::minimumSizeHint() const {
    return {QTableWidget::minimumSizeHint().width(), height_for_rows(1)};
}

QString TrackingTimeline::mark_at(const QString& engine, const QString& day) const {
    for (int row = 0; row < rowCount(); ++row) {
        const QTableWidgetItem* header = verticalHeaderItem(row);
        if (header == nullptr || header->text() != engine) {
            continue;
        }
        for (int column = 0; column < columnCount(); ++column) {
            const QTableWidgetItem* heading = horizontalHeaderItem(column);
            if (heading != nullptr && heading->text() == day) {
                const QTableWidgetItem* cell = item(row, column);
                return cell != nullptr ? cell->text() : QString();
            }
        }
    }
    return {};
}

}  // namespace mcd::gui
