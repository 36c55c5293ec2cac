#include "gui/widgets/tip_window.h"

#include <QFont>
#include <QFontMetrics>

#include <algorithm>

namespace mcd::gui {

TipWindow::TipWindow(const QString& text, int wrap_width, QWidget* owner)
    : QLabel(owner, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("mcdTip"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setStyleSheet(
        QStringLiteral("QLabel#mcdTip { background: #ffffe1; color: #000000; border: 1px solid #000000; "
                       "padding: 4px 6px; }"));
    QFont tip_font(QStringLiteral("Tahoma"), 9);
    tip_font.setStyleHint(QFont::SansSerif);
    setFont(tip_font);
    setText(text);
    // Wrap only what does not fit on one line of the wrap width, so short tips stay narrow.
    const QFontMetrics metrics(tip_font);
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    if (widest > wrap_width) {
        setWordWrap(true);
        setFixedWidth(wrap_width + 14);
    }
    adjustSize();
}

TipWindow* TipWindow::open(const QString& text, int wrap_width, const QPoint& global_position,
                           QWidget* owner) {
    auto* tip = new TipWindow(text, wrap_width, owner);
    tip->move(global_position);
    tip->show();
    return tip;
}

}  // namespace mcd::gui
