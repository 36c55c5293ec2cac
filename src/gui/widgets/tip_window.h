#pragma once

#include <QLabel>
#include <QPoint>
#include <QString>

namespace mcd::gui {

// The small yellow hover window of all tips: borderless, plain text (names from outside never turn into
// markup), left-justified, wrapped at the given width.
class TipWindow : public QLabel {
    Q_OBJECT

  public:
    TipWindow(const QString& text, int wrap_width, QWidget* owner);

    // Opens a tip at a screen position; the caller owns the result.
    static TipWindow* open(const QString& text, int wrap_width, const QPoint& global_position,
                           QWidget* owner);
};

}  // namespace mcd::gui
