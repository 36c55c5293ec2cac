#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "gui/rows/descriptions.h"
#include "gui/widgets/tip_window.h"

class QHeaderView;

namespace mcd::gui {

// Hover descriptions for the column headings of a table. The heading's column key comes from the model's
// ColumnKeyRole; a heading without description shows nothing and is not looked up again until the pointer
// moves to another heading. A click on a heading closes its tip until the pointer moves to another one.
class HeaderTip : public QObject {
    Q_OBJECT

  public:
    HeaderTip(QHeaderView* header, DescriptionMap descriptions);
    ~HeaderTip() override;

    void hide();
    TipWindow* window() const { return window_; }
    const QString& current_key() const { return key_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void update_for(const QPoint& position);
    // Closes the window but keeps the heading, so the same heading does not show it again.
    void close_window();

    QHeaderView* header_;
    QWidget* viewport_;
    DescriptionMap descriptions_;
    QString key_;
    bool has_key_ = false;
    QPointer<TipWindow> window_;
};

}  // namespace mcd::gui
