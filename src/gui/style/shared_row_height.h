#pragma once

#include <QObject>

#include "gui/style/styles.h"

namespace mcd::gui {

// The one row height that all result tables of the application share. It lives as a child of the
// application object; tables follow its changed signal.
class SharedRowHeight : public QObject {
    Q_OBJECT

  public:
    // The application's instance, made on first use.
    static SharedRowHeight& instance();

    int height() const { return height_; }
    void set_height(int height);

  signals:
    void changed(int height);

  private:
    explicit SharedRowHeight(QObject* parent);
    int height_ = WRAPPED_ROW_HEIGHT;
};

}  // namespace mcd::gui
