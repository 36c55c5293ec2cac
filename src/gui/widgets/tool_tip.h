#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include "gui/widgets/tip_window.h"

class QWidget;

namespace mcd::gui {

// A delayed hover tip for any widget: the pointer entering starts the delay, leaving or pressing a mouse
// button closes the tip and cancels a pending one. After a press (mouse or key) the widget shows no tip
// until the pointer has really left it, so no tip appears over or after what the press opened. The text is
// shown as plain text, whole on the screen. Owned by the widget.
class ToolTip : public QObject {
    Q_OBJECT

  public:
    static constexpr int DEFAULT_DELAY_MS = 450;

    ToolTip(QWidget* widget, QString text, int delay_ms = DEFAULT_DELAY_MS);
    ~ToolTip() override;

    void show();
    void hide();

    const QString& text() const { return text_; }
    void set_text(QString text) { text_ = std::move(text); }
    bool is_pending() const { return timer_.isActive(); }
    // The open tip window, or null.
    TipWindow* window() const { return window_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void schedule();

    QWidget* widget_;
    QString text_;
    QTimer timer_;
    QPointer<TipWindow> window_;
    bool pressed_ = false;
};

}  // namespace mcd::gui
