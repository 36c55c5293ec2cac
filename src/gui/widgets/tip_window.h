#pragma once

#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace mcd::gui {

// The small yellow hover window of all tips: borderless, plain text (names from outside never turn into
// markup), left-justified, wrapped at the given width, and always whole on the screen.
class TipWindow : public QLabel {
    Q_OBJECT

  public:
    TipWindow(const QString& text, int wrap_width, QWidget* owner);

    // Opens a tip with its top left corner at `below` on the screen, or, where the screen ends below it,
    // with its bottom edge at `above_bottom` (above what it explains); moved left where the screen ends at
    // the right. The caller owns the result.
    static TipWindow* open(const QString& text, int wrap_width, const QPoint& below, int above_bottom,
                           QWidget* owner);

    // Where a tip of `size` goes on a screen whose free area is `screen`, by the rule above.
    static QPoint placed(const QSize& size, const QPoint& below, int above_bottom, const QRect& screen);
};

}  // namespace mcd::gui
