#include "gui/widgets/tip_window.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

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

QPoint TipWindow::placed(const QSize& size, const QPoint& below, int above_bottom, const QRect& screen) {
    int x = below.x();
    int y = below.y();
    if (x + size.width() > screen.right() + 1) {
        x = screen.right() + 1 - size.width();
    }
    x = std::max(x, screen.left());
    if (y + size.height() > screen.bottom() + 1) {
        y = above_bottom - size.height();
    }
    // A tip taller than the room above and below still starts on the screen.
    y = std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    return {x, y};
}

TipWindow* TipWindow::open(const QString& text, int wrap_width, const QPoint& below, int above_bottom,
                           QWidget* owner) {
    auto* tip = new TipWindow(text, wrap_width, owner);
    const QScreen* screen = QGuiApplication::screenAt(below);
    if (screen == nullptr) {
        screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    }
    tip->move(screen != nullptr ? placed(tip->size(), below, above_bottom, screen->availableGeometry())
                                : below);
    tip->show();
    return tip;
}

}  // namespace mcd::gui
